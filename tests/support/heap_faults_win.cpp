// Takes the place of the import of HeapAlloc: code of this module that calls
// HeapAlloc calls RefusingHeapAlloc instead. Other modules (the C runtime's
// malloc among them) keep the real one.
#include <windows.h>

#include "support/heap_faults.h"

namespace {

using HeapAllocFn = void*(WINAPI*)(HANDLE, DWORD, SIZE_T);

void* WINAPI RefusingHeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    if (bytes > hlx_test::kLargestAllocation) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    static const HeapAllocFn real = reinterpret_cast<HeapAllocFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "HeapAlloc")));
    return real(heap, flags, bytes);
}

}  // namespace

// The import address slot the linker would otherwise take from kernel32's
// import library.
extern "C" {
HeapAllocFn __imp_HeapAlloc = &RefusingHeapAlloc;
}
