// host-sim: a command-line host application. It loads the library at run
// time, resolves its nine exports by their exact names and calls them the way
// a simulator would.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "sdk_exports.h"

namespace {

struct Options {
    std::string library;
    std::string command;
    std::map<std::string, std::string> values;
};

void PrintUsage() {
    std::printf(
        "usage: host-sim [--library PATH] COMMAND [options]\n"
        "commands:\n"
        "  device-info   print the records GetDeviceInfo makes from device data\n"
        "device data (every command):\n"
        "  --type TEXT --serial TEXT --hardware TEXT --firmware WORD --revision N\n");
}

Options Parse(int argc, char** argv) {
    Options options;
    options.library = hlx_tools::LibraryFileName();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0) {
            if (i + 1 >= argc) {
                throw std::runtime_error("option " + arg + " needs a value");
            }
            const std::string value = argv[++i];
            if (arg == "--library") {
                options.library = value;
            } else {
                options.values[arg.substr(2)] = value;
            }
        } else if (options.command.empty()) {
            options.command = arg;
        } else {
            throw std::runtime_error("unexpected argument " + arg);
        }
    }
    return options;
}

std::string Value(const Options& options, const char* name, const char* fallback) {
    const auto it = options.values.find(name);
    return it == options.values.end() ? fallback : it->second;
}

std::uint32_t Number(const Options& options, const char* name, const char* fallback) {
    return static_cast<std::uint32_t>(std::strtoul(Value(options, name, fallback).c_str(), nullptr, 0));
}

// Device data as the host reads it from the launch monitor.
struct Device {
    std::string type;
    std::string serial;
    std::string hardware;
    std::uint32_t firmware;
    std::uint32_t revision;
};

Device DeviceFrom(const Options& options) {
    return Device{Value(options, "type", "LM-2"), Value(options, "serial", "LM2-000123"),
                  Value(options, "hardware", "HW-B"), Number(options, "firmware", "0x01020304"),
                  Number(options, "revision", "7")};
}

void* Bytes(std::string& text) { return text.empty() ? nullptr : text.data(); }

std::string Printable(const std::string& bytes) {
    std::string out;
    for (const unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out;
}

int DeviceInfoCommand(const hlx_tools::SdkExports& sdk, const Options& options) {
    Device device = DeviceFrom(options);
    HLX::DeviceInfo info;
    HLX::VersionInfo version;
    sdk.GetDeviceInfo(Bytes(device.type), static_cast<std::uint32_t>(device.type.size()),
                      Bytes(device.serial), static_cast<std::uint32_t>(device.serial.size()),
                      Bytes(device.hardware), static_cast<std::uint32_t>(device.hardware.size()),
                      device.firmware, device.revision, info, version);
    std::printf("DeviceInfo\n");
    std::printf("  DeviceType             \"%s\"\n", Printable(info.DeviceType).c_str());
    std::printf("  DeviceSerialNumber     \"%s\"\n", Printable(info.DeviceSerialNumber).c_str());
    std::printf("  DeviceHardwareVersion  \"%s\"\n", Printable(info.DeviceHardwareVersion).c_str());
    std::printf("VersionInfo\n");
    std::printf("  Major %u  Minor %u  Build %u  Revision %u  (%u.%u.%u.%u)\n", version.Major,
                version.Minor, version.Build, version.Revision, version.Major, version.Minor,
                version.Build, version.Revision);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = Parse(argc, argv);
        if (options.command.empty() || options.command == "help") {
            PrintUsage();
            return options.command.empty() ? 2 : 0;
        }
        hlx_tools::SharedLibrary library(options.library);
        const hlx_tools::SdkExports sdk = hlx_tools::ResolveExports(library);
        std::printf("loaded %s: all nine exports resolved\n", options.library.c_str());
        if (options.command == "device-info") {
            return DeviceInfoCommand(sdk, options);
        }
        std::fprintf(stderr, "host-sim: unknown command %s\n", options.command.c_str());
        PrintUsage();
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "host-sim: %s\n", error.what());
        return 1;
    }
}
