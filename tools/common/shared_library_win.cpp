/*
 * Windows loader behind SharedLibrary, wrapping LoadLibraryA, GetProcAddress and FreeLibrary; the
 * module handle is kept as void* so the shared header needs no windows.h.
 */
#include <windows.h>

#include <stdexcept>

#include "shared_library.h"

namespace hlx_tools {

SharedLibrary::SharedLibrary(const std::string& path) : handle_(LoadLibraryA(path.c_str())) {
    if (handle_ == nullptr) {
        throw std::runtime_error("cannot load " + path + ": error " +
                                 std::to_string(GetLastError()));
    }
}

SharedLibrary::~SharedLibrary() {
    Unload();
}

void* SharedLibrary::Symbol(const char* name) const {
    // GetProcAddress returns a function-pointer type, hence the cast to the void* that Symbol
    // returns.
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void SharedLibrary::Unload() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
    }
}

}  // namespace hlx_tools
