// The platform's real thread backend, compiled here with its
// StartDetachedThread renamed, and a StartDetachedThread that throws what a
// failed thread start throws when a test says so.
#define StartDetachedThread RealStartDetachedThread
#include HLX_REAL_BACKEND
#undef StartDetachedThread

#include <system_error>
#include <utility>

#include "support/operation_faults.h"

namespace hlx_test {

OperationFault& ThreadStartFault() {
    static OperationFault fault;
    return fault;
}

}  // namespace hlx_test

namespace HLX {

void StartDetachedThread(std::function<void()> body) {
    ++hlx_test::ThreadStartFault().calls;
    if (hlx_test::ThreadStartFault().fail) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "thread start");
    }
    RealStartDetachedThread(std::move(body));
}

}  // namespace HLX
