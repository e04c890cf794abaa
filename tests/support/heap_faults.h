// A heap that runs out for big requests: linked into a test program (or a
// test build of the DLL), it makes every allocation of more than
// kLargestAllocation bytes fail, as an exhausted heap would, so that a test
// can make one chosen text of GetDeviceInfo fail and the others succeed.
// heap_faults_operator_new.cpp: operator new throws std::bad_alloc, where the
// texts are std::string (Linux, an MSVC build).
// heap_faults_win.cpp: the process heap's HeapAlloc returns null, where the
// texts are HLX::HostString (MinGW build).
#ifndef HLX_TESTS_SUPPORT_HEAP_FAULTS_H
#define HLX_TESTS_SUPPORT_HEAP_FAULTS_H

#include <cstddef>

namespace hlx_test {

constexpr std::size_t kLargestAllocation = std::size_t{1} << 20;

}  // namespace hlx_test

#endif
