#include <chrono>
#include <vector>

#include "core/service_core.h"
#include "net/http_transport.h"

namespace HLX {

namespace {

constexpr char kExpectContinue[] = "Expect: 100-continue";
// The service's answer is a short text. Reading stops past this much, and
// the status alone decides whatever the rest would have been.
constexpr std::uint64_t kAnswerLimit = std::uint64_t{1} << 20;

}  // namespace

// One POST on the open connection; true exactly for status 200. Only the
// status decides: the other steps' results are not looked at, as a failed
// step leaves the status at 0 and the available count at 0. A 200 followed by
// a reset, a silence past the deadline or an endless body is still a 200:
// the service has the shot.
bool ServiceCore::PostJson(ByteString path, ByteString headers, ByteString body) {
    const http::Deadline deadline = std::chrono::steady_clock::now() + exchangeBound;
    const http::Handle request = http::OpenRequest(connectionHandle, path, deadline);
    http::AddRequestHeaders(request, headers, http::kAddHeader);
    http::AddRequestHeaders(request, kExpectContinue, http::kAddHeaderIfNew);
    http::SendRequest(request, body);

    std::uint32_t status = 0;
    http::QueryStatusCode(request, &status);

    // Read the answer to its end, the limit or the deadline; a failing query
    // or read ends the loop like an empty one would.
    std::uint32_t available = 0;
    std::uint64_t total = 0;
    std::vector<unsigned char> buffer;
    for (;;) {
        if (!http::QueryDataAvailable(request, &available)) {
            available = 0;
        }
        if (available == 0) {
            break;
        }
        buffer.resize(available);
        std::uint32_t read = 0;
        if (!http::ReadData(request, buffer.data(), available, &read) || read == 0) {
            break;
        }
        total += read;
        if (total >= kAnswerLimit || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
    }
    http::CloseRequest(request);
    lastStatus = status;
    // A platform time-out may fire a clock tick early.
    lastTimedOut =
        status == 0 && std::chrono::steady_clock::now() + std::chrono::milliseconds(20) >= deadline;
    return status == 200;
}

}  // namespace HLX
