// The platform's real file backend, compiled here with its OpenForWriting
// renamed, and an OpenForWriting that fails when a test says so.
#define OpenForWriting RealOpenForWriting
#include HLX_REAL_BACKEND
#undef OpenForWriting

#include "support/operation_faults.h"

namespace hlx_test {

OperationFault& OpenForWritingFault() {
    static OperationFault fault;
    return fault;
}

}  // namespace hlx_test

namespace HLX::config_files {

File OpenForWriting(const ByteString& path) {
    ++hlx_test::OpenForWritingFault().calls;
    return hlx_test::OpenForWritingFault().fail ? File() : RealOpenForWriting(path);
}

}  // namespace HLX::config_files
