// The library's own copy of a device's data, as the pending shot keeps it.
#ifndef HLX_DEVICE_DEVICE_TEXTS_H
#define HLX_DEVICE_DEVICE_TEXTS_H

#include <cstdint>

#include "base/byte_string.h"
#include "hlx/device_info.h"

namespace HLX {

// The device's texts in library strings. Unlike the host's HLX::DeviceInfo,
// whose strings may be laid out for another C++ library (an MSVC host's), this
// is never handed to a host: only GetDeviceInfo writes a host's record.
struct DeviceTexts {
    ByteString DeviceType;
    ByteString DeviceSerialNumber;
    ByteString DeviceHardwareVersion;
};

// Major.Minor.Build take bits 31..24, 23..16 and 15..0 of the firmware word.
VersionInfo FirmwareVersion(std::uint32_t firmwareWord, std::uint32_t firmwareRevision);

}  // namespace HLX

#endif
