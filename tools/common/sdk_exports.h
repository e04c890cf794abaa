// The nine exports of CorvantisSDK, resolved by their exact export names from
// a library loaded at run time.
#ifndef HLX_TOOLS_SDK_EXPORTS_H
#define HLX_TOOLS_SDK_EXPORTS_H

#include "hlx/corvantis_sdk.h"
#include "shared_library.h"

namespace hlx_tools {

struct SdkExports {
    decltype(&::GetDeviceInfo) GetDeviceInfo = nullptr;
    decltype(&::EncryptRMX) EncryptRMX = nullptr;
    decltype(&::DecryptRMX) DecryptRMX = nullptr;
    decltype(&::SendBallData) SendBallData = nullptr;
    decltype(&::SendPuttBallLaunch) SendPuttBallLaunch = nullptr;
    decltype(&::SendSpinData) SendSpinData = nullptr;
    decltype(&::SendClubData) SendClubData = nullptr;
    decltype(&::SendPuttBallData) SendPuttBallData = nullptr;
    decltype(&::SendPuttDownswingData) SendPuttDownswingData = nullptr;
};

// The export names on this platform, in the order of SdkExports.
extern const char* const kExportNames[9];

// Throws std::runtime_error naming the first export that is missing.
SdkExports ResolveExports(const SharedLibrary& library);

// File name of the library next to the calling program's own build output.
const char* LibraryFileName();

}  // namespace hlx_tools

#endif
