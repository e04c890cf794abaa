/*
 * Keeps a service core's session and connection handles in its own fields: the connection is
 * opened from the session, so the session must come first, and closing releases them in reverse
 * and nulls both.
 */
#include "net/internet_handles.h"

#include "net/http_transport.h"

namespace HLX {

void OpenInternetSession(ServiceCore& core, const char* agent) {
    core.internetHandle = http::OpenSession(agent);
}

void OpenServerConnection(ServiceCore& core) {
    core.connectionHandle = core.internetHandle == nullptr
                                ? nullptr
                                : http::OpenConnection(core.internetHandle, core.sdkServer);
}

void CloseInternetHandles(ServiceCore& core) {
    http::CloseHandle(core.connectionHandle);
    http::CloseHandle(core.internetHandle);
    core.connectionHandle = nullptr;
    core.internetHandle = nullptr;
}

}  // namespace HLX
