// Writes the library's configuration file in its real folder (a private tmpfs
// natively, the test's own Wine prefix on Windows).
#ifndef HLX_TESTS_CONFIG_FILE_H
#define HLX_TESTS_CONFIG_FILE_H

#include <filesystem>
#include <fstream>
#include <string>

#include "hlx_build_settings.h"

namespace hlx_test {

inline std::string ConfigPath() {
    return std::string(HLX::settings::kConfigDir) + "CorvantisSDK.xml";
}

inline void NameShotServer(const std::string& host) {
    std::filesystem::create_directories(HLX::settings::kConfigDir);
    std::ofstream(ConfigPath(), std::ios::binary | std::ios::trunc)
        << "<sdkServer>" << host << "</sdkServer>\r\n";
}

}  // namespace hlx_test

#endif
