/*
 * POSIX loader behind SharedLibrary, wrapping dlopen, dlsym and dlclose.
 */
#include <dlfcn.h>

#include <stdexcept>

#include "shared_library.h"

namespace hlx_tools {

SharedLibrary::SharedLibrary(const std::string& path)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
        const char* error = dlerror();
        throw std::runtime_error("cannot load " + path + ": " + (error ? error : "unknown error"));
    }
}

SharedLibrary::~SharedLibrary() {
    Unload();
}

void* SharedLibrary::Symbol(const char* name) const {
    return dlsym(handle_, name);
}

void SharedLibrary::Unload() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        // Cleared so the destructor after an explicit Unload does not close the handle twice.
        handle_ = nullptr;
    }
}

}  // namespace hlx_tools
