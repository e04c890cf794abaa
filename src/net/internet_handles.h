// Opening and closing a service core's internet session and connection. The
// upload worker calls these itself, in its own order; the core's Reset only
// forgets the handles.
#ifndef HLX_NET_INTERNET_HANDLES_H
#define HLX_NET_INTERNET_HANDLES_H

#include "core/service_core.h"

namespace HLX {

// Opens the root internet session under `agent` into core.internetHandle
// (null when it cannot be opened).
void OpenInternetSession(ServiceCore& core, const char* agent);

// Opens the HTTP connection to core.sdkServer, on the default port, into
// core.connectionHandle; null without a session or when it cannot be opened.
void OpenServerConnection(ServiceCore& core);

// Closes the connection, then the session (a null handle is skipped), and
// sets both fields to null.
void CloseInternetHandles(ServiceCore& core);

}  // namespace HLX

#endif
