// The receiver's HTTP server: httplib's routing and answers behind the
// receiver's own gate (request_gate.h) and its own handling of the socket.
#ifndef HLX_TOOLS_GATED_SERVER_H
#define HLX_TOOLS_GATED_SERVER_H

#include <httplib.h>

#include <cstddef>
#include <map>
#include <mutex>

#include "client_connection.h"

namespace hlx_tools {

// Enough that a few slow clients leave room for everyone else; none of them
// holds a worker past the gate's time bound.
inline constexpr std::size_t kWorkers = 64;
inline constexpr std::size_t kRequestsPerConnection = 100;

class GatedServer : public httplib::Server {
  public:
    GatedServer();

    // Marks the connection the request came on to be closed without an answer
    // once its handler returns; false when no such connection is open.
    bool DropConnection(const httplib::Request& request);

  private:
    // Where httplib hands over each accepted socket: the gate reads every
    // request whole, httplib routes it and writes its answer into memory, and
    // the gate sends that answer with a bound of its own.
    bool process_and_close_socket(socket_t sock) override;

    // Registers the connection for DropConnection while it is open.
    class OpenConnection;

    std::mutex mutex_;
    std::map<const ClientConnection*, bool> open_;  // whether to drop each open connection
};

}  // namespace hlx_tools

#endif
