#include <windows.h>

#include <memory>
#include <system_error>

#include "shot/worker_thread.h"

namespace HLX {

namespace {

struct ThreadStart {
    std::function<void()> body;
    HMODULE module;
};

DWORD WINAPI ThreadMain(void* parameter) {
    HMODULE module = nullptr;
    {
        const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(parameter));
        module = start->module;
        start->body();
    }
    // Drops this thread's reference to the module and ends the thread without
    // returning into code that FreeLibrary may have unmapped.
    FreeLibraryAndExitThread(module, 0);
}

}  // namespace

void StartDetachedThread(std::function<void()> body) {
    HMODULE module = nullptr;
    // A reference of the thread's own, so that the host's FreeLibrary while it
    // waits leaves the module mapped until the thread ends.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&ThreadMain), &module)) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "GetModuleHandleExW");
    }
    auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(body), module});
    const HANDLE thread = CreateThread(nullptr, 0, &ThreadMain, start.get(), 0, nullptr);
    if (thread == nullptr) {
        const DWORD error = GetLastError();
        FreeLibrary(module);
        throw std::system_error(static_cast<int>(error), std::system_category(), "CreateThread");
    }
    start.release();  // the thread owns it now
    CloseHandle(thread);
}

}  // namespace HLX
