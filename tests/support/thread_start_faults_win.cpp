// Takes the place of the import of CreateThread: every thread this module
// starts fails to start, as when the process is out of memory or threads.
#include <windows.h>

namespace {

using CreateThreadFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE,
                                       LPVOID, DWORD, LPDWORD);

HANDLE WINAPI FailingCreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID,
                                  DWORD, LPDWORD) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

}  // namespace

// The import address slot the linker would otherwise take from kernel32's
// import library.
extern "C" {
CreateThreadFn __imp_CreateThread = &FailingCreateThread;
}
