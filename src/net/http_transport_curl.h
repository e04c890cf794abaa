// What the libcurl backend adds to the common transport interface.
#ifndef HLX_NET_HTTP_TRANSPORT_CURL_H
#define HLX_NET_HTTP_TRANSPORT_CURL_H

#include "base/byte_string.h"
#include "net/http_transport.h"

namespace HLX::http {

// True for a host name (ASCII letters, digits, '-', '.', '_', whatever the
// process locale), an IPv4 literal or a bracketed IPv6 literal: the only forms
// that may be placed in a request URL.
bool IsValidHost(const ByteString& host);

}  // namespace HLX::http

#endif
