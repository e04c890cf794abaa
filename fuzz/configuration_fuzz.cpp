// The configuration reader on a file of any bytes: a load takes a host (the
// file's or the default), never an empty one, never one holding a line end
// or a Ctrl-Z; it leaves the file as it was or as that host's canonical line;
// and every later load takes the same host.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/service_core.h"
#include "fuzz_check.h"
#include "hlx_build_settings.h"

namespace {

using hlx_fuzz::Require;

// A folder of this process's own in the build's configuration folder, so that
// several fuzzing processes can run side by side.
const std::string& Folder() {
    static const std::string folder =
        std::string(HLX::settings::kConfigDir) + "reader-" + std::to_string(getpid()) + "/";
    return folder;
}

std::string FilePath() {
    return Folder() + "CorvantisSDK.xml";
}

std::string ReadFile() {
    std::ifstream in(FilePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Load() {
    HLX::ServiceCore core(HLX::ServiceCore::kUploadMode, Folder());
    core.LoadConfiguration();
    return core.sdkServer;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::filesystem::create_directories(Folder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    std::ofstream(FilePath(), std::ios::binary | std::ios::trunc) << file;

    const std::string host = Load();
    Require(!host.empty(), "a load always takes a host");
    Require(host == HLX::settings::kDefaultShotServer || file.find(host) != std::string::npos,
            "the host is the default or a text of the file");
    Require(host.find('\n') == std::string::npos, "no host holds a line feed");
    Require(host.find('\x1a') == std::string::npos, "a Ctrl-Z ends the file");
    const std::string after = ReadFile();
    Require(Load() == host, "the next load takes the same host");
    Require(ReadFile() == after, "the next load leaves the file as it is");
    const std::string canonical = "<sdkServer>" + host + "</sdkServer>\r\n";
    Require(after == (canonical.size() - 2 <= 255 ? canonical : file),
            "the file is the host's canonical line, or as it was when that line is too long");
    return 0;
}
