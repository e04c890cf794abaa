/*
 * Replaces httplib's socket-option callback, so each listening socket gets SO_REUSEADDR alone.
 */
#include <httplib.h>
#include <sys/socket.h>

#include "exclusive_port.h"

namespace hlx_tools {

void UseExclusivePort(httplib::Server& server) {
    server.set_socket_options([](int sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

}  // namespace hlx_tools
