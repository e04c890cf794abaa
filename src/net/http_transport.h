// The platform operations of the HTTP client and of the upload connection:
// a synchronous session / connection / request model. On Windows each call
// is the wininet function of the same role; the POSIX backend gives the same
// request on the wire with libcurl.
#ifndef HLX_NET_HTTP_TRANSPORT_H
#define HLX_NET_HTTP_TRANSPORT_H

#include <chrono>
#include <cstdint>

#include "base/byte_string.h"

namespace HLX::http {

// Opaque handle; null when an open failed.
using Handle = void*;

// Header flags, as wininet numbers them.
constexpr std::uint32_t kAddHeader = 0x20000000;       // HTTP_ADDREQ_FLAG_ADD
constexpr std::uint32_t kAddHeaderIfNew = 0x10000000;  // HTTP_ADDREQ_FLAG_ADD_IF_NEW

// InternetOpenA(agent, INTERNET_OPEN_TYPE_PRECONFIG, null, null, 0).
Handle OpenSession(const char* agent);
// InternetConnectA(session, server, default port (80), null, null,
// INTERNET_SERVICE_HTTP, 0, 0).
Handle OpenConnection(Handle session, const ByteString& server);
// InternetCloseHandle of a session or connection; a null handle is ignored.
void CloseHandle(Handle handle);
// Closes a request from OpenRequest; a null handle is ignored.
void CloseRequest(Handle request);

// The instant by which an exchange must be over, whatever the server does.
using Deadline = std::chrono::steady_clock::time_point;

// HttpOpenRequestA(connection, "POST", path, default version, no referrer,
// no media types, INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_FORMS_SUBMIT, 0).
// Every later call on the request (name resolution and connecting included)
// ends by `deadline`: a call that would run past it fails.
Handle OpenRequest(Handle connection, const ByteString& path, Deadline deadline);
// HttpAddRequestHeadersA(request, headers, -1, flags): one or more header
// lines, each ended by CR LF.
bool AddRequestHeaders(Handle request, const ByteString& headers, std::uint32_t flags);
// HttpSendRequestA(request, null, 0, body, length).
bool SendRequest(Handle request, const ByteString& body);
// HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, ...):
// the status of an answer whose status line arrived, also when the exchange
// failed after it.
bool QueryStatusCode(Handle request, std::uint32_t* status);
// InternetQueryDataAvailable(request, &available, 0, 0).
bool QueryDataAvailable(Handle request, std::uint32_t* available);
// InternetReadFile(request, buffer, size, &read).
bool ReadData(Handle request, void* buffer, std::uint32_t size, std::uint32_t* read);

}  // namespace HLX::http

#endif
