// HLX::HostString: the text type of HLX::DeviceInfo for Windows hosts built
// with a compiler other than MSVC (MinGW-w64). It has the layout and the rules
// of an MSVC release std::string and takes its blocks from the process heap,
// as an MSVC release program does, so that the library, a MinGW host and an
// MSVC host can each fill and free the others' strings.
#ifndef HLX_HOST_STRING_H
#define HLX_HOST_STRING_H

#if !defined(_WIN32)
#error "hlx/host_string.h is for Windows hosts; elsewhere DeviceInfo holds std::string"
#endif

#include <cstddef>
#include <string>
#include <string_view>

#include "hlx/msvc_string.h"

// The three heap functions, declared exactly as <windows.h> declares them, so
// that this header does not pull in <windows.h> and its macros.
extern "C" {
__declspec(dllimport) void* __stdcall GetProcessHeap(void);
__declspec(dllimport) void* __stdcall HeapAlloc(void* heap, unsigned long flags,
                                                unsigned long long bytes);
__declspec(dllimport) int __stdcall HeapFree(void* heap, unsigned long flags, void* block);
}

namespace HLX {

namespace msvc {

// Where an MSVC release program's operator new and delete get their blocks.
struct ProcessHeap {
    void* Allocate(std::size_t bytes) const noexcept {
        return ::HeapAlloc(::GetProcessHeap(), 0, bytes);
    }
    void Free(void* block) const noexcept { ::HeapFree(::GetProcessHeap(), 0, block); }
};

}  // namespace msvc

// Byte text that may hold zero bytes; always followed by a zero byte.
class HostString {
  public:
    HostString() noexcept { msvc::Reset(rep_); }
    explicit HostString(std::string_view text) : HostString() { assign(text.data(), text.size()); }
    HostString(const HostString& other) : HostString() { assign(other.data(), other.size()); }
    HostString(HostString&& other) noexcept : rep_(other.rep_) { msvc::Reset(other.rep_); }
    ~HostString() { Release(); }

    HostString& operator=(const HostString& other) { return assign(other.data(), other.size()); }
    HostString& operator=(HostString&& other) noexcept {
        if (this != &other) {
            Release();
            rep_ = other.rep_;
            msvc::Reset(other.rep_);
        }
        return *this;
    }
    HostString& operator=(std::string_view text) { return assign(text.data(), text.size()); }

    // Throws std::bad_alloc and leaves the text as it was when memory runs out.
    HostString& assign(const char* data, std::size_t size) {
        msvc::ProcessHeap heap;
        msvc::Assign(rep_, data, size, heap);
        return *this;
    }

    const char* data() const noexcept { return msvc::Data(rep_); }
    const char* c_str() const noexcept { return data(); }
    std::size_t size() const noexcept { return rep_.size; }
    std::size_t capacity() const noexcept { return rep_.capacity; }
    bool empty() const noexcept { return rep_.size == 0; }
    char operator[](std::size_t i) const noexcept { return data()[i]; }

    operator std::string_view() const noexcept { return {data(), size()}; }
    explicit operator std::string() const { return std::string(data(), size()); }

    friend bool operator==(const HostString& a, const HostString& b) noexcept {
        return std::string_view(a) == std::string_view(b);
    }
    friend bool operator==(const HostString& a, std::string_view b) noexcept {
        return std::string_view(a) == b;
    }
    friend bool operator==(std::string_view a, const HostString& b) noexcept {
        return a == std::string_view(b);
    }
    friend bool operator!=(const HostString& a, const HostString& b) noexcept { return !(a == b); }
    friend bool operator!=(const HostString& a, std::string_view b) noexcept { return !(a == b); }
    friend bool operator!=(std::string_view a, const HostString& b) noexcept { return !(a == b); }

  private:
    void Release() noexcept {
        msvc::ProcessHeap heap;
        msvc::Release(rep_, heap);
    }

    msvc::StringRep rep_;
};

static_assert(sizeof(HostString) == 32, "HostString has the layout of an MSVC std::string");

}  // namespace HLX

#endif
