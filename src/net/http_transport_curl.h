// What the libcurl backend adds to the common transport interface.
#ifndef HLX_NET_HTTP_TRANSPORT_CURL_H
#define HLX_NET_HTTP_TRANSPORT_CURL_H

#include <chrono>

#include "base/byte_string.h"
#include "net/http_transport.h"

namespace HLX::http {

// Bounds on one exchange, so that no upload worker hangs forever.
struct Timeouts {
    std::chrono::milliseconds connect{60000};
    std::chrono::milliseconds stall{30000};   // longest time without any progress
    std::chrono::milliseconds total{300000};  // longest time for the whole exchange
};

// Replaces a session's time-outs (tests shorten them).
void SetSessionTimeouts(Handle session, const Timeouts& timeouts);

// True for a host name, an IPv4 literal or a bracketed IPv6 literal: the only
// forms that may be placed in a request URL.
bool IsValidHost(const ByteString& host);

}  // namespace HLX::http

#endif
