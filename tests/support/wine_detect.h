// Whether a Windows test program runs under Wine, for the few behaviours
// where Wine's system libraries differ from Windows'.
#ifndef HLX_TESTS_WINE_DETECT_H
#define HLX_TESTS_WINE_DETECT_H

#if defined(_WIN32)
#include <windows.h>
#endif

namespace hlx_test {

inline bool RunningUnderWine() {
#if defined(_WIN32)
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace hlx_test

#endif
