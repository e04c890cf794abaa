// Compiled for the MSVC ABI by msvc-names.sh: takes the address of every
// export, so that the object file names each one as a host sees it.
#include "hlx/exports.h"

extern void* const kExports[];
void* const kExports[] = {
    reinterpret_cast<void*>(&GetDeviceInfo),
    reinterpret_cast<void*>(&DecryptRMX),
    reinterpret_cast<void*>(&EncryptRMX),
    reinterpret_cast<void*>(&SendBallData),
    reinterpret_cast<void*>(&SendPuttBallLaunch),
    reinterpret_cast<void*>(&SendSpinData),
    reinterpret_cast<void*>(&SendClubData),
    reinterpret_cast<void*>(&SendPuttBallData),
    reinterpret_cast<void*>(&SendPuttDownswingData),
};
