// The configuration file: one line naming the shot service's host, read at
// every reset and written back in its canonical form.
#include <mutex>
#include <string_view>

#include "base/mutex.h"
#include "base/no_destructor.h"
#include "config/config_files.h"
#include "config/configuration_lock.h"
#include "core/service_core.h"

namespace HLX {

namespace {

constexpr char kFileName[] = "CorvantisSDK.xml";
constexpr std::string_view kOpenTag = "<sdkServer>";
constexpr std::string_view kCloseTag = "</sdkServer>";
// The file's line end on disk, whatever the platform.
constexpr std::string_view kLineEnd = "\r\n";
// Lines are read into a buffer of 256 bytes: at most 255 characters.
constexpr std::size_t kLineLimit = 255;

// Loads and rewrites are serialised in the process as well as across
// processes: the folder lock cannot be had before the folder exists. Built
// at load rather than at first use (a guarded first use makes MinGW's thread
// library keep a record of the calling thread that no unload gives back);
// destroyed only by ReleaseConfigurationLock.
NoDestructor<Mutex> configurationMutex;

std::mutex& ConfigurationMutex() {
    return configurationMutex.get();
}

// A Ctrl-Z byte ends the file. The Windows text stream stops there by
// itself, and files made on Windows may hold one (old editors closed files
// with it); the POSIX stream reads on, so the rule is kept here, for every
// platform: one file names one host everywhere.
constexpr int kEndOfFileMark = 0x1A;

// Reads one line the way a stream's getline does with a count of 256: up to
// a line feed (consumed, not stored), the end of the file, or 255 stored
// characters. Returns false when reading must stop: at the end of the file,
// or when a line runs on past 255 characters (the stream's failed state).
bool ReadLine(std::FILE* file, ByteString& line) {
    line.clear();
    for (;;) {
        const int c = config_files::ReadCharacter(file);
        if (c == EOF || c == kEndOfFileMark) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        if (line.size() == kLineLimit) {
            return false;
        }
        line.push_back(static_cast<char>(c));
    }
}

// A line with the opening tag replaces `host` with the text after its last
// opening tag, up to the last closing tag when that lies after it, else up
// to the end of the line.
void TakeHostFromLine(const ByteString& line, ByteString& host) {
    const std::size_t open = line.rfind(kOpenTag);
    if (open == ByteString::npos) {
        return;
    }
    const std::size_t start = open + kOpenTag.size();
    const std::size_t close = line.rfind(kCloseTag);
    const std::size_t end = close != ByteString::npos && close >= start ? close : line.size();
    host.assign(line, start, end - start);
}

// False when the file cannot be opened; otherwise every line has been
// examined, the last one with the opening tag deciding `host`.
bool ReadHost(const ByteString& path, ByteString& host) {
    const config_files::File file = config_files::OpenForReading(path);
    if (!file) {
        return false;
    }
    ByteString line;
    line.reserve(kLineLimit);
    bool more = true;
    while (more) {
        more = ReadLine(file.get(), line);
        TakeHostFromLine(line, host);
    }
    return true;
}

ByteString CanonicalLine(const ByteString& host) {
    ByteString line;
    line.reserve(kOpenTag.size() + host.size() + kCloseTag.size());
    line.append(kOpenTag).append(host).append(kCloseTag);
    return line;
}

// Rewrites the file as the one canonical line. The caller holds the locks.
void Rewrite(const ByteString& folder, const ByteString& host) {
    const ByteString path = folder + kFileName;
    const ByteString line = CanonicalLine(host);
    // A line the reader would cut would name another host at the next load
    // (the host and a piece of the closing tag): the file stays as it is, so
    // that every load reads the host this one read.
    if (line.size() > kLineLimit) {
        return;
    }
    // Truncating and writing costs far more than reading; a file that already
    // holds these bytes (so its folder exists) is left alone.
    const std::size_t fileLength = line.size() + kLineEnd.size();
    const ByteString current = config_files::ReadBytes(path, fileLength + 1);
    if (current.size() == fileLength && current.compare(0, line.size(), line) == 0 &&
        current.compare(line.size(), kLineEnd.size(), kLineEnd) == 0) {
        return;
    }
    if (!config_files::CreateFolder(folder)) {
        return;
    }
    if (const config_files::File file = config_files::OpenForWriting(path)) {
        config_files::WriteLine(file.get(), line);
    }
}

}  // namespace

void ServiceCore::LoadConfiguration() {
    const std::lock_guard<std::mutex> guard(ConfigurationMutex());
    const config_files::FolderLock folderLock(configFolder);
    if (!ReadHost(configFolder + kFileName, sdkServer) || sdkServer.empty()) {
        sdkServer = settings::kDefaultShotServer;
    }
    // A lock held elsewhere past the bound: the host is taken, the file is
    // left to whoever holds it.
    if (!folderLock.busy()) {
        Rewrite(configFolder, sdkServer);
    }
}

void ServiceCore::WriteConfiguration() {
    const std::lock_guard<std::mutex> guard(ConfigurationMutex());
    const config_files::FolderLock folderLock(configFolder);
    if (!folderLock.busy()) {
        Rewrite(configFolder, sdkServer);
    }
}

void ReleaseConfigurationLock() noexcept {
    configurationMutex.Destroy();
}

}  // namespace HLX
