#include <windows.h>

#include "config/configuration_lock.h"
#include "shot/upload_state.h"

#if defined(__GLIBCXX__)
namespace __gnu_cxx {
// libstdc++'s release of its emergency exception buffer, made at load.
void __freeres() noexcept;
}  // namespace __gnu_cxx
#endif

// The entry point turns off thread notifications and releases the upload
// state when the host unloads the library; all other work happens in the
// exports and in static initialisation.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(module);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // FreeLibrary: every upload worker holds a reference to the module,
        // so none is left. At process exit (reserved set) workers may have
        // been stopped anywhere, holding the state's locks: it stays as is.
        HLX::ReleaseSharedUploadState();
        HLX::ReleaseConfigurationLock();
#if defined(__GLIBCXX__)
        // The C++ runtime linked into this module keeps 73 KB for exceptions
        // thrown when memory runs out; nothing else frees it at unload.
        __gnu_cxx::__freeres();
#endif
    }
    return TRUE;
}
