#include "base/byte_buffer.h"
#include "hlx/device_info.h"
#include "hlx/exports.h"

void GetDeviceInfo(void* typeData, uint32_t typeLength, void* serialData, uint32_t serialLength,
                   void* hardwareData, uint32_t hardwareLength, uint32_t firmwareWord,
                   uint32_t firmwareRevision, HLX::DeviceInfo& deviceInfo,
                   HLX::VersionInfo& versionInfo) {
    deviceInfo.DeviceType = HLX::BytesFromBuffer(typeData, typeLength);
    deviceInfo.DeviceSerialNumber = HLX::BytesFromBuffer(serialData, serialLength);
    deviceInfo.DeviceHardwareVersion = HLX::BytesFromBuffer(hardwareData, hardwareLength);
    // Major.Minor.Build take bits 31..24, 23..16 and 15..0 of the firmware word.
    versionInfo.Major = firmwareWord >> 24;
    versionInfo.Minor = (firmwareWord >> 16) & 0xFFu;
    versionInfo.Build = firmwareWord & 0xFFFFu;
    versionInfo.Revision = firmwareRevision;
}
