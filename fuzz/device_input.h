// The input format of the targets for the device exports: device_info_fuzz,
// and beside it a target for each other writer of device texts. Sharing it
// lets one seed corpus serve them all.
#ifndef HLX_FUZZ_DEVICE_INPUT_H
#define HLX_FUZZ_DEVICE_INPUT_H

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

namespace hlx_fuzz {

// The three device texts as a host passes them (any bytes, any length) and
// the firmware word and revision.
struct DeviceInput {
    std::string type;
    std::string serial;
    std::string hardware;
    std::uint32_t firmwareWord = 0;
    std::uint32_t firmwareRevision = 0;
};

// The texts come first, each ended by a backslash and another character
// ("\\" stands for one backslash); the numbers are taken from the input's end.
inline DeviceInput ConsumeDeviceInput(FuzzedDataProvider& input) {
    DeviceInput device;
    device.type = input.ConsumeRandomLengthString();
    device.serial = input.ConsumeRandomLengthString();
    device.hardware = input.ConsumeRandomLengthString();
    device.firmwareWord = input.ConsumeIntegral<std::uint32_t>();
    device.firmwareRevision = input.ConsumeIntegral<std::uint32_t>();
    return device;
}

}  // namespace hlx_fuzz

#endif
