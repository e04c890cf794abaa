// Replaces the global operator new and delete of the test program.
#include <cstdlib>
#include <new>

#include "support/heap_faults.h"

void* operator new(std::size_t bytes) {
    void* const block =
        bytes > hlx_test::kLargestAllocation ? nullptr : std::malloc(bytes ? bytes : 1);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}
void* operator new[](std::size_t bytes) {
    return operator new(bytes);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
