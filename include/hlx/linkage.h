// Linkage macros of the public headers: how the nine exports are imported
// by a host and exported by the library.
#ifndef HLX_LINKAGE_H
#define HLX_LINKAGE_H

#if defined(_WIN32)
#if defined(HLX_BUILDING_LIBRARY)
// The module-definition file decides what the DLL exports.
#define HLX_API
#else
#define HLX_API __declspec(dllimport)
#endif
#else
#define HLX_API __attribute__((visibility("default")))
#endif

// GetDeviceInfo and DecryptRMX are C++ functions whose exported names are the
// MSVC decorations. MSVC produces those names by itself; MinGW mangles the
// Itanium way, so there the declaration carries the decorated name as its
// symbol. A quoted symbol cannot be combined with dllimport, so MinGW hosts
// call these two through the import library's thunks.
#if defined(_WIN32) && defined(__MINGW32__)
#define HLX_DECORATED_API
#define HLX_MSVC_SYMBOL(decorated) __asm__("\"" decorated "\"")
#else
#define HLX_DECORATED_API HLX_API
#define HLX_MSVC_SYMBOL(decorated)
#endif

#endif
