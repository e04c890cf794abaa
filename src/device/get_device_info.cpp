#include "device/device_texts.h"
#include "hlx/device_info.h"
#include "hlx/exports.h"

namespace {

// Writes the caller's bytes straight into the host's text: zero bytes stay,
// and a length of 0 does not read `data`. On Windows the text is an MSVC
// string (HostString here), assigned by the MSVC rules on the process heap;
// elsewhere, and in an MSVC build, a std::string. Nothing here needs
// destroying while an exception passes, which a host built with MSVC relies on
// to catch the library's exception (see README, "ABI").
void AssignText(HLX::DeviceText& text, const void* data, std::uint32_t length) {
    text.assign(length == 0 ? "" : static_cast<const char*>(data), length);
}

}  // namespace

// The texts are written one after the other, so when memory runs out the ones
// before stay written, the failing one and those after stay as they were, and
// versionInfo is untouched; std::bad_alloc then passes to the caller.
void GetDeviceInfo(void* typeData, uint32_t typeLength, void* serialData, uint32_t serialLength,
                   void* hardwareData, uint32_t hardwareLength, uint32_t firmwareWord,
                   uint32_t firmwareRevision, HLX::DeviceInfo& deviceInfo,
                   HLX::VersionInfo& versionInfo) {
    AssignText(deviceInfo.DeviceType, typeData, typeLength);
    AssignText(deviceInfo.DeviceSerialNumber, serialData, serialLength);
    AssignText(deviceInfo.DeviceHardwareVersion, hardwareData, hardwareLength);
    versionInfo = HLX::FirmwareVersion(firmwareWord, firmwareRevision);
}
