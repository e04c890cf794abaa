// A heap that runs out for big requests: linked into a test program (or a
// test build of the DLL), it makes every allocation of more than
// kLargestAllocation bytes fail, as an exhausted heap would, so that a test
// can make one chosen text of GetDeviceInfo fail and the others succeed.
// POSIX: operator new throws std::bad_alloc (the texts are std::string).
// Windows: the process heap's HeapAlloc returns null (the texts are HLX::HostString).
#ifndef HLX_TESTS_SUPPORT_HEAP_FAULTS_H
#define HLX_TESTS_SUPPORT_HEAP_FAULTS_H

#include <cstddef>

namespace hlx_test {

constexpr std::size_t kLargestAllocation = std::size_t{1} << 20;

}  // namespace hlx_test

#endif
