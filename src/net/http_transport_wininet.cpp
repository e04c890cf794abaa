// wininet backend: each operation is one synchronous wininet call.
#include <windows.h>
#include <wininet.h>

#include "net/http_transport.h"

namespace HLX::http {

namespace {

HINTERNET AsInternet(Handle handle) {
    return static_cast<HINTERNET>(handle);
}

}  // namespace

Handle OpenSession(const char* agent) {
    return InternetOpenA(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
}

Handle OpenConnection(Handle session, const ByteString& server) {
    return InternetConnectA(AsInternet(session), server.c_str(), INTERNET_INVALID_PORT_NUMBER,
                            nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
}

void CloseHandle(Handle handle) {
    if (handle != nullptr) {
        InternetCloseHandle(AsInternet(handle));
    }
}

Handle OpenRequest(Handle connection, const ByteString& path) {
    return HttpOpenRequestA(AsInternet(connection), "POST", path.c_str(), nullptr, nullptr, nullptr,
                            INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_FORMS_SUBMIT, 0);
}

bool AddRequestHeaders(Handle request, const ByteString& headers, std::uint32_t flags) {
    return HttpAddRequestHeadersA(AsInternet(request), headers.c_str(), static_cast<DWORD>(-1),
                                  flags) != FALSE;
}

bool SendRequest(Handle request, const ByteString& body) {
    // wininet takes the optional data as non-const; it only reads it.
    void* const data = body.empty() ? nullptr : const_cast<char*>(body.data());
    return HttpSendRequestA(AsInternet(request), nullptr, 0, data,
                            static_cast<DWORD>(body.size())) != FALSE;
}

bool QueryStatusCode(Handle request, std::uint32_t* status) {
    DWORD value = *status;
    DWORD length = sizeof value;
    const BOOL ok =
        HttpQueryInfoA(AsInternet(request), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &value,
                       &length, nullptr);
    *status = value;
    return ok != FALSE;
}

bool QueryDataAvailable(Handle request, std::uint32_t* available) {
    DWORD count = *available;
    const BOOL ok = InternetQueryDataAvailable(AsInternet(request), &count, 0, 0);
    *available = count;
    return ok != FALSE;
}

bool ReadData(Handle request, void* buffer, std::uint32_t size, std::uint32_t* read) {
    DWORD count = 0;
    const BOOL ok = InternetReadFile(AsInternet(request), buffer, size, &count);
    *read = count;
    return ok != FALSE;
}

}  // namespace HLX::http
