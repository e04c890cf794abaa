// GetDeviceInfo with device texts of any bytes and length, each in a buffer of
// exactly its length: it reads nothing past a buffer (AddressSanitizer), and
// the records hold the texts, byte for byte, and the firmware fields.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "device_input.h"
#include "exact_buffer.h"
#include "fuzz_check.h"
#include "hlx/corvantis_sdk.h"

namespace {

using hlx_fuzz::Require;

// A text of length 0 may come with no pointer at all.
void* Pointer(const hlx_fuzz::ExactBuffer& buffer, bool nullWhenEmpty) {
    return buffer.length() == 0 && nullWhenEmpty ? nullptr : buffer.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const hlx_fuzz::DeviceInput device = hlx_fuzz::ConsumeDeviceInput(input);
    const bool nullWhenEmpty = input.ConsumeBool();
    // What the records held before: the texts are replaced, the spares kept.
    const std::string before = input.ConsumeRemainingBytesAsString();

    const hlx_fuzz::ExactBuffer type(device.type);
    const hlx_fuzz::ExactBuffer serial(device.serial);
    const hlx_fuzz::ExactBuffer hardware(device.hardware);
    HLX::DeviceInfo info;
    info.DeviceType = before;
    info.DeviceSerialNumber = before;
    info.Spare1 = before;
    info.Spare2 = "spare";
    info.DeviceHardwareVersion = before;
    info.Spare3 = 0x5EEDu;
    HLX::VersionInfo version{1, 2, 3, 4};

    GetDeviceInfo(Pointer(type, nullWhenEmpty), type.length(), Pointer(serial, nullWhenEmpty),
                  serial.length(), Pointer(hardware, nullWhenEmpty), hardware.length(),
                  device.firmwareWord, device.firmwareRevision, info, version);

    Require(info.DeviceType == device.type, "DeviceType holds the type bytes");
    Require(info.DeviceSerialNumber == device.serial, "DeviceSerialNumber holds the serial bytes");
    Require(info.DeviceHardwareVersion == device.hardware,
            "DeviceHardwareVersion holds the hardware bytes");
    Require(info.Spare1 == before && info.Spare2 == "spare" && info.Spare3 == 0x5EEDu,
            "the spares stay as they were");
    Require(type.bytes() == device.type && serial.bytes() == device.serial &&
                hardware.bytes() == device.hardware,
            "the host's buffers are not written");
    Require(version.Major == device.firmwareWord >> 24 &&
                version.Minor == ((device.firmwareWord >> 16) & 0xFFu) &&
                version.Build == (device.firmwareWord & 0xFFFFu) &&
                version.Revision == device.firmwareRevision,
            "the firmware word splits into 8, 8 and 16 bits");
    return 0;
}
