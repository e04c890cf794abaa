/*
 * Reads one request from a client connection into a GatedRequest, in two phases. First it gathers
 * bytes into pending until HeadEnd finds the empty line, then hands the head to ReadRequestHead.
 * Second, it waits until Content-Length bytes of body have arrived. Both phases share one deadline
 * taken at the start. Bytes past the request stay in pending, so the caller must pass the same
 * string to each call on one connection.
 */
#include "request_gate.h"

namespace hlx_tools {

namespace {

using Clock = ClientConnection::Clock;
using Received = ClientConnection::Received;

GatedRequest Refused(int status, std::string reason) {
    GatedRequest request;
    request.kind = GatedRequest::Kind::kRefused;
    request.refusal = status;
    request.reason = std::move(reason);
    return request;
}

// What a wait that brought no byte means for a request already begun.
GatedRequest Unfinished(Received received, const char* part) {
    if (received == Received::kTimeout) {
        return Refused(408, std::string("the request's ") + part + " did not arrive within " +
                                std::to_string(kRequestTime.count()) + " s");
    }
    if (received == Received::kEnd) {
        return Refused(400, std::string("the client stopped sending before the request's ") + part +
                                " was whole");
    }
    return {};  // stopping or broken: nobody to answer
}

// Empty lines before a request line are left over from a client's previous
// request; HTTP/1.1 asks a server to skip them.
void SkipEmptyLines(std::string& pending) {
    std::size_t skipped = 0;
    // Stops at the first two bytes that are not CRLF, so "\r\n\r\nGET" loses four bytes, and a
    // lone "\r" at the end stays until more arrives.
    while (pending.compare(skipped, 2, "\r\n") == 0) {
        skipped += 2;
    }
    pending.erase(0, skipped);
}

}  // namespace

GatedRequest ReadRequest(ClientConnection& connection, std::string& pending, bool first) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + kRequestTime;
    // The shorter idle bound applies only to a later request, and only until its first byte; once
    // pending is non-empty, the full deadline from start applies.
    const Clock::time_point idle_deadline = first ? deadline : start + kIdleTime;

    std::size_t head_end = std::string::npos;
    for (;;) {
        SkipEmptyLines(pending);
        head_end = HeadEnd(pending);
        // Checking the size before each wait bounds pending: once it holds more than kHeadLimit
        // bytes with no end of head, reading stops.
        if (head_end != std::string::npos || pending.size() > kHeadLimit) {
            break;
        }
        const bool begun = !pending.empty();
        const Received received = connection.Receive(pending, begun ? deadline : idle_deadline);
        if (received != Received::kData) {
            // With nothing read yet, the client only went quiet or closed between requests, and
            // that gets no answer.
            return begun ? Unfinished(received, "head") : GatedRequest{};
        }
    }
    // The head can end inside pending yet past the limit when a single Receive brought all of it
    // at once.
    if (head_end == std::string::npos || head_end > kHeadLimit) {
        return Refused(
            400, "the request's head is longer than " + std::to_string(kHeadLimit) + " bytes");
    }
    HeadReading reading =
        ReadRequestHead(std::string_view(pending).substr(0, head_end), kBodyLimit);
    if (reading.refusal != 0) {
        return Refused(reading.refusal, std::move(reading.reason));
    }
    // From here, pending begins with the body.
    pending.erase(0, head_end);

    const auto length = static_cast<std::size_t>(reading.head.content_length);
    // 100 Continue goes out only when the body is not already in hand; a failed send means nobody
    // to answer.
    if (reading.head.expects_continue && pending.size() < length &&
        !connection.Send("HTTP/1.1 100 Continue\r\n\r\n", deadline)) {
        return {};
    }
    while (pending.size() < length) {
        const Received received = connection.Receive(pending, deadline);
        if (received != Received::kData) {
            return Unfinished(received, "body");
        }
    }
    GatedRequest request;
    request.kind = GatedRequest::Kind::kWhole;
    request.head = std::move(reading.head);
    // Only length bytes form the body; a pipelined next request stays in pending.
    request.body = pending.substr(0, length);
    pending.erase(0, length);
    return request;
}

}  // namespace hlx_tools
