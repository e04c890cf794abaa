// What stands between a client and httplib: each request is read whole,
// within a size and a time bound and by HTTP/1.1's rules, before httplib
// sees any of it, so that no client can hold a worker for long, grow the
// receiver's memory or leave a malformed request without an answer.
#ifndef HLX_TOOLS_REQUEST_GATE_H
#define HLX_TOOLS_REQUEST_GATE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "client_connection.h"
#include "request_head.h"

namespace hlx_tools {

// A shot message is a few KB; a browser's head with cookies a few more.
inline constexpr std::size_t kHeadLimit = 16 * 1024;
inline constexpr std::uint64_t kBodyLimit = 64 * 1024;
// From the wait for a request to its last byte, however slowly it comes.
inline constexpr std::chrono::seconds kRequestTime{10};
// How long a kept-alive connection may wait for its next request.
inline constexpr std::chrono::seconds kIdleTime{5};

struct GatedRequest {
    enum class Kind {
        kNone,     // the client sent nothing more: close without a word
        kWhole,    // head and body
        kRefused,  // answer `refusal` with `reason`, then close
    };
    Kind kind = Kind::kNone;
    RequestHead head;
    std::string body;
    int refusal = 0;
    std::string reason;
};

// Reads the next request on the connection. pending holds what was read past
// the request before (a pipelined one) and keeps what is read past this one.
// The first request of a connection has kRequestTime from now; a later one
// kIdleTime to begin. A client that asks for it gets "100 Continue" before
// its body is read.
GatedRequest ReadRequest(ClientConnection& connection, std::string& pending, bool first);

}  // namespace hlx_tools

#endif
