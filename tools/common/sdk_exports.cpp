/*
 * Maps each of the library's nine exports to a function pointer typed from the SDK header, using a
 * per-platform table of export names. ResolveExports walks the table in field order, looking each
 * name up through SharedLibrary::Symbol and throwing on the first one that is absent, so a
 * returned SdkExports has no null member. The pointers are usable only while the SharedLibrary
 * they came from stays loaded.
 */
#include "sdk_exports.h"

#include <stdexcept>
#include <string>

namespace hlx_tools {

#if defined(_WIN32)
// Entry i must name the export that the i-th Resolve call below stores; GetDeviceInfo and
// DecryptRMX are looked up by C++ mangled names, the rest by plain names.
const char* const kExportNames[9] = {
    "?GetDeviceInfo@@YAXPEAXI0I0IIIAEAVDeviceInfo@HLX@@AEAVVersionInfo@2@@Z",
    "EncryptRMX",
    "?DecryptRMX@@YAXPEAXPEAI01@Z",
    "SendBallData",
    "SendPuttBallLaunch",
    "SendSpinData",
    "SendClubData",
    "SendPuttBallData",
    "SendPuttDownswingData",
};
const char* LibraryFileName() {
    return "CorvantisSDK.dll";
}
#else
// Same order as the other table, with the two C++ exports in this platform's mangled form.
const char* const kExportNames[9] = {
    "_Z13GetDeviceInfoPvjS_jS_jjjRN3HLX10DeviceInfoERNS0_11VersionInfoE",
    "EncryptRMX",
    "_Z10DecryptRMXPvPjS_S0_",
    "SendBallData",
    "SendPuttBallLaunch",
    "SendSpinData",
    "SendClubData",
    "SendPuttBallData",
    "SendPuttDownswingData",
};
const char* LibraryFileName() {
    return "libCorvantisSDK.so";
}
#endif

namespace {

template <typename Function>
void Resolve(const SharedLibrary& library, const char* name, Function& target) {
    void* const symbol = library.Symbol(name);
    if (symbol == nullptr) {
        throw std::runtime_error(std::string("export not found: ") + name);
    }
    // Function is deduced from the field, so the cast gives the pointer exactly the signature
    // declared in the SDK header.
    target = reinterpret_cast<Function>(symbol);
}

}  // namespace

SdkExports ResolveExports(const SharedLibrary& library) {
    SdkExports e;
    Resolve(library, kExportNames[0], e.GetDeviceInfo);
    Resolve(library, kExportNames[1], e.EncryptRMX);
    Resolve(library, kExportNames[2], e.DecryptRMX);
    Resolve(library, kExportNames[3], e.SendBallData);
    Resolve(library, kExportNames[4], e.SendPuttBallLaunch);
    Resolve(library, kExportNames[5], e.SendSpinData);
    Resolve(library, kExportNames[6], e.SendClubData);
    Resolve(library, kExportNames[7], e.SendPuttBallData);
    Resolve(library, kExportNames[8], e.SendPuttDownswingData);
    return e;
}

}  // namespace hlx_tools
