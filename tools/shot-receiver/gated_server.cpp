#include "gated_server.h"

#include <memory>

#include "buffered_stream.h"
#include "refusal_answer.h"
#include "request_gate.h"

namespace hlx_tools {

namespace {

using Clock = ClientConnection::Clock;

// How long a client has to take an answer.
constexpr std::chrono::seconds kAnswerTime{10};

// The request as httplib is to read it: without Range (an answer is always
// whole), without Expect (the gate has answered it) and with the body's
// length as the gate read it.
std::string Forwarded(const GatedRequest& request) {
    const RequestHead& head = request.head;
    std::string text = head.method + " " + head.target + " " + head.version + "\r\n";
    for (const HeaderField& field : head.fields) {
        if (!SameName(field.name, "Range") && !SameName(field.name, "Expect") &&
            !SameName(field.name, "Content-Length")) {
            text += field.name + ": " + field.value + "\r\n";
        }
    }
    text += "Content-Length: " + std::to_string(request.body.size()) + "\r\n\r\n";
    text += request.body;
    return text;
}

}  // namespace

class GatedServer::OpenConnection {
  public:
    OpenConnection(GatedServer& server, const ClientConnection& connection)
        : server_(server), connection_(connection) {
        const std::lock_guard<std::mutex> lock(server_.mutex_);
        server_.open_[&connection_] = false;
    }
    ~OpenConnection() {
        const std::lock_guard<std::mutex> lock(server_.mutex_);
        server_.open_.erase(&connection_);
    }
    OpenConnection(const OpenConnection&) = delete;
    OpenConnection& operator=(const OpenConnection&) = delete;

    // Whether a handler asked for the connection to be dropped.
    bool Dropped() const {
        const std::lock_guard<std::mutex> lock(server_.mutex_);
        return server_.open_[&connection_];
    }

  private:
    GatedServer& server_;
    const ClientConnection& connection_;
};

GatedServer::GatedServer() {
    // httplib owns the queue it is given and deletes it when it stops.
    new_task_queue = [] { return std::make_unique<httplib::ThreadPool>(kWorkers).release(); };
    // What the Keep-Alive header of an answer tells the client.
    set_keep_alive_max_count(kRequestsPerConnection);
    set_keep_alive_timeout(kIdleTime.count());
}

bool GatedServer::DropConnection(const httplib::Request& request) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [connection, dropped] : open_) {
        const ConnectionEnds& ends = connection->ends();
        // Ends that could not be told (a connection reset at once) match no request.
        if (ends.remote_port >= 0 && ends.remote_port == request.remote_port &&
            ends.local_port == request.local_port && ends.remote_address == request.remote_addr &&
            ends.local_address == request.local_addr) {
            dropped = true;
            return true;
        }
    }
    return false;
}

bool GatedServer::process_and_close_socket(socket_t sock) {
    ClientConnection connection(sock, [this] { return svr_sock_ == INVALID_SOCKET; });
    const OpenConnection registration(*this, connection);
    std::string pending;
    for (std::size_t served = 0; served < kRequestsPerConnection; ++served) {
        const GatedRequest request = ReadRequest(connection, pending, served == 0);
        if (request.kind == GatedRequest::Kind::kNone) {
            return true;
        }
        if (request.kind == GatedRequest::Kind::kRefused) {
            connection.Send(RefusalAnswer(request.refusal, request.reason),
                            Clock::now() + kAnswerTime);
            break;
        }
        const bool last = served + 1 == kRequestsPerConnection || connection.stopping();
        BufferedStream stream(Forwarded(request), connection);
        bool client_closes = false;
        process_request(stream, last, client_closes, nullptr);
        // Asked before the client sees an answer or the end: the lock orders
        // this worker's work before whatever the client sends next, on any
        // worker, as ThreadSanitizer must see it for the state that the
        // (uninstrumented) httplib library builds on first use.
        if (registration.Dropped()) {
            connection.Abort();
            return true;
        }
        if (!connection.Send(stream.written(), Clock::now() + kAnswerTime)) {
            return true;
        }
        if (client_closes || last) {
            break;
        }
    }
    connection.FinishSending();
    return true;
}

}  // namespace hlx_tools
