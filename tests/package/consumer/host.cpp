// Links against the installed library at build time (import library or .so),
// so both decorated C++ names and the plain names must resolve.
#include <hlx/corvantis_sdk.h>

#include <cstdio>

int main() {
    char type[] = "LM-2";
    char serial[] = "SN-9";
    HLX::DeviceInfo info;
    HLX::VersionInfo version;
    GetDeviceInfo(type, 4, serial, 4, nullptr, 0, 0x0A0B0001u, 3, info, version);
    // Referenced, not called: calling them would touch the configuration.
    volatile const void* linked[] = {reinterpret_cast<const void*>(&DecryptRMX),
                                     reinterpret_cast<const void*>(&EncryptRMX),
                                     reinterpret_cast<const void*>(&SendBallData)};
    (void)linked;
    std::printf("%s %s %u.%u.%u.%u\n", info.DeviceType.c_str(), info.DeviceSerialNumber.c_str(),
                version.Major, version.Minor, version.Build, version.Revision);
    const bool ok = info.DeviceType == "LM-2" && info.DeviceSerialNumber == "SN-9" &&
                    version.Major == 10 && version.Minor == 11 && version.Build == 1 &&
                    version.Revision == 3;
    return ok ? 0 : 1;
}
