// Setting an environment variable of the test process, the way a host does.
#ifndef HLX_TESTS_SUPPORT_ENVIRONMENT_H
#define HLX_TESTS_SUPPORT_ENVIRONMENT_H

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <stdlib.h>
#endif

namespace hlx_test {

// An empty value removes the variable.
inline void SetEnvironment(const char* name, const std::string& value) {
#if defined(_WIN32)
    SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
#else
    if (value.empty()) {
        unsetenv(name);
    } else {
        setenv(name, value.c_str(), 1);
    }
#endif
}

}  // namespace hlx_test

#endif
