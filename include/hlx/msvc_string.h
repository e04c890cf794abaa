// The byte string of Microsoft's C++ standard library as x64 release builds
// lay it out (std::string, _ITERATOR_DEBUG_LEVEL 0), and the rules by which
// that library assigns, grows and frees it. Code built with another compiler
// uses these to fill and release strings that belong to an MSVC-built
// program. Portable: the raw heap is a parameter.
//
// A Heap is any object with
//   void* Allocate(std::size_t bytes);  // nullptr when out of memory
//   void Free(void* block);
// For strings an MSVC program frees, it must be the one its operator new and
// delete use (on Windows: HeapAlloc/HeapFree on the process heap).
#ifndef HLX_MSVC_STRING_H
#define HLX_MSVC_STRING_H

// These are the x64 rules: other targets lay the string out alike (ARM64)
// but never over-align big blocks, so a Windows string they shared would be
// freed wrongly. Elsewhere the rules are plain arithmetic, built for tests.
#if defined(_WIN32) && !(defined(__x86_64__) || defined(_M_X64))
#error \
    "hlx/msvc_string.h: the MSVC std::string rules here are those of Windows x64 only; CorvantisSDK serves x64 hosts"
#endif

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace HLX {
namespace msvc {

// 32 bytes: the text itself while it fits in 16 bytes with its terminator,
// otherwise a pointer to a heap block; then size and capacity. Capacity 15
// means the inline buffer, anything larger a heap block of capacity + 1 bytes.
struct StringRep {
    unsigned char buffer[16];
    std::size_t size;
    std::size_t capacity;
};
static_assert(sizeof(StringRep) == 32, "the MSVC x64 std::string is 32 bytes");

constexpr std::size_t kInlineCapacity = 15;
// Blocks of this many bytes or more are over-allocated and aligned to 32, with
// the address of the raw block stored in the 8 bytes before the text.
constexpr std::size_t kBigBlockBytes = 4096;
constexpr std::size_t kBigBlockAlignment = 32;
constexpr std::size_t kBigBlockOverhead = sizeof(void*) + kBigBlockAlignment - 1;  // 39
// The largest size the library accepts: max_size() on x64, the smaller of
// PTRDIFF_MAX and SIZE_MAX - 1.
constexpr std::size_t kMaxSize = 0x7FFFFFFFFFFFFFFFull;

// The empty string: size 0, capacity 15, inline buffer zeroed.
inline void Reset(StringRep& rep) noexcept {
    std::memset(rep.buffer, 0, sizeof rep.buffer);
    rep.size = 0;
    rep.capacity = kInlineCapacity;
}

inline bool OnHeap(const StringRep& rep) noexcept {
    return rep.capacity > kInlineCapacity;
}

inline char* HeapText(const StringRep& rep) noexcept {
    char* text = nullptr;
    std::memcpy(&text, rep.buffer, sizeof text);
    return text;
}

inline const char* Data(const StringRep& rep) noexcept {
    return OnHeap(rep) ? HeapText(rep) : reinterpret_cast<const char*>(rep.buffer);
}

// The capacity an assignment of n bytes grows a string of capacity `old` to:
// n rounded up to 15 mod 16, but at least one and a half times the old one.
inline std::size_t GrownCapacity(std::size_t n, std::size_t old) noexcept {
    const std::size_t masked = n | kInlineCapacity;
    if (masked > kMaxSize || old > kMaxSize - old / 2) {
        return kMaxSize;
    }
    const std::size_t grown = old + old / 2;
    return masked > grown ? masked : grown;
}

// A block for `capacity` characters and the terminator, or nullptr.
template <class Heap>
char* AllocateText(std::size_t capacity, Heap& heap) {
    const std::size_t bytes = capacity + 1;
    if (bytes < kBigBlockBytes) {
        return static_cast<char*>(heap.Allocate(bytes));
    }
    void* const raw = heap.Allocate(bytes + kBigBlockOverhead);
    if (raw == nullptr) {
        return nullptr;
    }
    const std::uintptr_t user = (reinterpret_cast<std::uintptr_t>(raw) + kBigBlockOverhead) &
                                ~static_cast<std::uintptr_t>(kBigBlockAlignment - 1);
    std::memcpy(reinterpret_cast<void*>(user - sizeof(void*)), &raw, sizeof raw);
    return reinterpret_cast<char*>(user);
}

// Ends the process at once for a corrupt block. On Windows that is the fail
// fast of an MSVC release program (FAST_FAIL_INVALID_ARG), which no handler
// intercepts and which reports STATUS_STACK_BUFFER_OVERRUN.
[[noreturn]] inline void EndForCorruptBlock() noexcept {
#if defined(_MSC_VER)
    __fastfail(5);
#elif defined(_WIN32)
    // MinGW's headers lack the intrinsic: the same interrupt, code in ecx.
    __asm__ __volatile__("int $0x29" : : "c"(5u) : "memory");
    __builtin_unreachable();
#else
    std::abort();
#endif
}

// Frees a block of AllocateText. A big block whose stored address is not 8 to
// 39 bytes before the text is corrupt: the process ends at once, as an MSVC
// program's own release would end it, rather than free a wild pointer.
template <class Heap>
void FreeText(char* text, std::size_t capacity, Heap& heap) noexcept {
    if (capacity + 1 < kBigBlockBytes) {
        heap.Free(text);
        return;
    }
    void* raw = nullptr;
    std::memcpy(&raw, text - sizeof(void*), sizeof raw);
    const std::uintptr_t distance =
        reinterpret_cast<std::uintptr_t>(text) - reinterpret_cast<std::uintptr_t>(raw);
    if (distance < sizeof(void*) || distance > kBigBlockOverhead) {
        EndForCorruptBlock();
    }
    heap.Free(raw);
}

// Frees the string's block, if any, and leaves it empty.
template <class Heap>
void Release(StringRep& rep, Heap& heap) noexcept {
    if (OnHeap(rep)) {
        FreeText(HeapText(rep), rep.capacity, heap);
    }
    Reset(rep);
}

// assign(data, n): in place when n fits the capacity (a heap string stays on
// the heap); otherwise a new block is allocated and filled before the old one
// is freed. Throws std::bad_alloc, or std::length_error past kMaxSize, and
// then leaves the string as it was. `data` may point into the string itself;
// it is not read when n is 0.
template <class Heap>
void Assign(StringRep& rep, const char* data, std::size_t n, Heap& heap) {
    if (n <= rep.capacity) {
        char* const text = OnHeap(rep) ? HeapText(rep) : reinterpret_cast<char*>(rep.buffer);
        if (n != 0) {
            std::memmove(text, data, n);
        }
        text[n] = '\0';
        rep.size = n;
        return;
    }
    if (n > kMaxSize) {
        throw std::length_error("string too long");
    }
    const std::size_t capacity = GrownCapacity(n, rep.capacity);
    char* const text = AllocateText(capacity, heap);
    if (text == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(text, data, n);
    text[n] = '\0';
    if (OnHeap(rep)) {
        FreeText(HeapText(rep), rep.capacity, heap);
    }
    std::memcpy(rep.buffer, &text, sizeof text);
    rep.size = n;
    rep.capacity = capacity;
}

}  // namespace msvc
}  // namespace HLX

#endif
