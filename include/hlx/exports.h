// The nine functions the library exports. All return nothing: results travel
// through caller buffers (with an in/out length) and through records passed
// by reference.
//
// Byte buffers are (pointer, 32-bit length) pairs; a length of 0 means the
// pointer is not read. The cipher exports take the input length through a
// pointer, and on entry *outLength is the capacity of outData; on return it
// holds the full result length, also when the result was cut to fit.
#ifndef HLX_EXPORTS_H
#define HLX_EXPORTS_H

#include <stdint.h>

#include "hlx/host_records.h"
#include "hlx/linkage.h"

namespace HLX {
class DeviceInfo;
class VersionInfo;
}  // namespace HLX

// Fills deviceInfo's DeviceType, DeviceSerialNumber and DeviceHardwareVersion
// from the three buffers and versionInfo from the firmware word
// (Major.Minor.Build = bits 31..24, 23..16, 15..0) and revision.
HLX_DECORATED_API void GetDeviceInfo(void* typeData, uint32_t typeLength, void* serialData,
                                     uint32_t serialLength, void* hardwareData,
                                     uint32_t hardwareLength, uint32_t firmwareWord,
                                     uint32_t firmwareRevision, HLX::DeviceInfo& deviceInfo,
                                     HLX::VersionInfo& versionInfo)
    HLX_MSVC_SYMBOL("?GetDeviceInfo@@YAXPEAXI0I0IIIAEAVDeviceInfo@HLX@@AEAVVersionInfo@2@@Z");

// AES-128-CBC decryption of a payload whose length is a multiple of 16.
HLX_DECORATED_API void DecryptRMX(void* inData, uint32_t* inLength, void* outData,
                                  uint32_t* outLength)
    HLX_MSVC_SYMBOL("?DecryptRMX@@YAXPEAXPEAI01@Z");

extern "C" {

// AES-128-CBC encryption; the result has the length of the input.
HLX_API void EncryptRMX(void* inData, uint32_t* inLength, void* outData, uint32_t* outLength);

// Opening calls: each replaces the pending shot and schedules its upload
// (10 s after SendBallData, 15 s after SendPuttBallLaunch).
HLX_API void SendBallData(const HLX::BallData* record, void* typeData, uint32_t typeLength,
                          void* serialData, uint32_t serialLength, void* hardwareData,
                          uint32_t hardwareLength, uint32_t firmwareWord,
                          uint32_t firmwareRevision);
HLX_API void SendPuttBallLaunch(const HLX::PuttBallLaunch* record, void* typeData,
                                uint32_t typeLength, void* serialData, uint32_t serialLength,
                                void* hardwareData, uint32_t hardwareLength, uint32_t firmwareWord,
                                uint32_t firmwareRevision);

// Follow-up calls: each adds its record to the pending shot when the pending
// shot's serial number occurs within this call's serial number.
HLX_API void SendSpinData(const HLX::SpinData* record, void* typeData, uint32_t typeLength,
                          void* serialData, uint32_t serialLength, void* hardwareData,
                          uint32_t hardwareLength, uint32_t firmwareWord,
                          uint32_t firmwareRevision);
HLX_API void SendClubData(const HLX::ClubData* record, void* typeData, uint32_t typeLength,
                          void* serialData, uint32_t serialLength, void* hardwareData,
                          uint32_t hardwareLength, uint32_t firmwareWord,
                          uint32_t firmwareRevision);
HLX_API void SendPuttBallData(const HLX::PuttBallData* record, void* typeData, uint32_t typeLength,
                              void* serialData, uint32_t serialLength, void* hardwareData,
                              uint32_t hardwareLength, uint32_t firmwareWord,
                              uint32_t firmwareRevision);
HLX_API void SendPuttDownswingData(const HLX::PuttDownswingData* record, void* typeData,
                                   uint32_t typeLength, void* serialData, uint32_t serialLength,
                                   void* hardwareData, uint32_t hardwareLength,
                                   uint32_t firmwareWord, uint32_t firmwareRevision);

}  // extern "C"

#endif
