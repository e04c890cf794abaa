// Links the library through its alias target and calls one export.
#include <cstdio>

#include "hlx/corvantis_sdk.h"

int main() {
    char serial[] = "LM2-1";
    HLX::DeviceInfo device;
    HLX::VersionInfo version;
    GetDeviceInfo(nullptr, 0, serial, 5, nullptr, 0, 0x01020304u, 7, device, version);
    if (device.DeviceSerialNumber != "LM2-1" || version.Build != 772) {
        std::puts("GetDeviceInfo gave the wrong records");
        return 1;
    }
    std::puts("OK: the subproject's library runs");
    return 0;
}
