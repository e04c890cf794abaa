// The number of busy blocks on a Windows heap, for tests that a heap ends
// where it started.
#ifndef HLX_TESTS_SUPPORT_BUSY_BLOCKS_WIN_H
#define HLX_TESTS_SUPPORT_BUSY_BLOCKS_WIN_H

#include <windows.h>

namespace hlx_test {

inline int BusyBlocks(HANDLE heap) {
    HeapLock(heap);
    PROCESS_HEAP_ENTRY entry{};
    int busy = 0;
    while (HeapWalk(heap, &entry)) {
        busy += (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0;
    }
    HeapUnlock(heap);
    return busy;
}

}  // namespace hlx_test

#endif
