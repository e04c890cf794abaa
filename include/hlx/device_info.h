// Device identity and firmware version records, filled by GetDeviceInfo.
//
// The host allocates these records and the library assigns the texts in
// place, so both must agree on the texts' layout and on the heap behind them:
// - Windows, MSVC (release builds): std::string; the library writes it by
//   the MSVC rules on the process heap, whichever compiler built the library.
// - Windows, other compilers (MinGW-w64): HLX::HostString, which has the same
//   32-byte layout and rules as the MSVC std::string.
// - Elsewhere: std::string of the platform's library (libstdc++ on Linux).
#ifndef HLX_DEVICE_INFO_H
#define HLX_DEVICE_INFO_H

#include <cstdint>

#if defined(_MSC_VER)
// Debug builds of the MSVC library lay std::string out differently (a proxy
// pointer, debug heap blocks) and sanitized ones annotate its buffer: a host
// built that way would have its strings corrupted, so it does not compile.
#if defined(_DEBUG)
#error \
    "CorvantisSDK serves release hosts only: HLX::DeviceInfo needs the release std::string (build without _DEBUG, with /MD or /MT)"
#endif
#if defined(__SANITIZE_ADDRESS__)
#error "CorvantisSDK: HLX::DeviceInfo cannot be shared with a host built with AddressSanitizer"
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#error "CorvantisSDK: HLX::DeviceInfo cannot be shared with a host built with AddressSanitizer"
#endif
#endif
#include <string>
#if defined(_ITERATOR_DEBUG_LEVEL) && _ITERATOR_DEBUG_LEVEL != 0
#error \
    "CorvantisSDK serves hosts built with _ITERATOR_DEBUG_LEVEL 0 only: HLX::DeviceInfo needs the 32-byte std::string"
#endif
static_assert(sizeof(std::string) == 32, "CorvantisSDK needs the 32-byte x64 release std::string");
namespace HLX {
using DeviceText = std::string;
}
#elif defined(_WIN32)
#include "hlx/host_string.h"
namespace HLX {
using DeviceText = HostString;
}
#else
#include <string>
namespace HLX {
using DeviceText = std::string;
}
#endif

namespace HLX {

// Texts are byte strings taken unchanged from the device; they may hold zero
// bytes. The spare members belong to the layout and are never filled.
class DeviceInfo {
  public:
    DeviceText DeviceType;
    DeviceText DeviceSerialNumber;
    DeviceText Spare1;
    DeviceText Spare2;
    DeviceText DeviceHardwareVersion;
    std::uint32_t Spare3 = 0;
};

#if defined(_WIN32)
static_assert(sizeof(DeviceInfo) == 168, "HLX::DeviceInfo is 168 bytes on Windows x64");
#endif

// Firmware version: Major.Minor.Build.Revision.
class VersionInfo {
  public:
    std::uint32_t Major = 0;
    std::uint32_t Minor = 0;
    std::uint32_t Build = 0;
    std::uint32_t Revision = 0;
};

}  // namespace HLX

#endif
