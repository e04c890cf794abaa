// Device identity and firmware version records, filled by GetDeviceInfo.
//
// The host allocates these records and the library assigns the strings in
// place, so host and library must be built against the same C++ standard
// library (on Windows: an MSVC host needs an MSVC build of the library).
#ifndef HLX_DEVICE_INFO_H
#define HLX_DEVICE_INFO_H

#include <cstdint>
#include <string>

namespace HLX {

// Texts are byte strings taken unchanged from the device; they may hold zero
// bytes. The spare members belong to the layout and are never filled.
class DeviceInfo {
  public:
    std::string DeviceType;
    std::string DeviceSerialNumber;
    std::string Spare1;
    std::string Spare2;
    std::string DeviceHardwareVersion;
    std::uint32_t Spare3 = 0;
};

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
