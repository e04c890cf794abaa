#include "listener.h"

#include <boost/asio/post.hpp>
#include <memory>

#include "connection.h"
#include "exclusive_listen.h"

namespace hlx_service {

namespace asio = boost::asio;
using namespace std::chrono_literals;

Listener::Listener(asio::io_context& context, FrontParts& parts)
    : context_(context),
      parts_(parts),
      strand_(asio::make_strand(context)),
      acceptor_(strand_),
      retry_(strand_) {}

std::string Listener::Listen(const std::string& address, int port) {
    std::string failure = ListenExclusively(acceptor_, address, port);
    if (!failure.empty()) {
        return failure;
    }
    boost::system::error_code error;
    port_ = acceptor_.local_endpoint(error).port();
    asio::post(strand_, [this] { Accept(); });
    return {};
}

void Listener::Close() {
    asio::post(strand_, [this] {
        if (!acceptor_.is_open()) {
            return;
        }
        boost::system::error_code ignored;
        const asio::ip::tcp::endpoint local = acceptor_.local_endpoint(ignored);
        acceptor_.close(ignored);
        retry_.cancel();
        // Said once the port is closed, so that a reader of the log knows a
        // new connection is refused from here on.
        parts_.log.Note("stopped listening on " + local.address().to_string() + " port " +
                        std::to_string(local.port()));
    });
}

void Listener::Accept() {
    if (!acceptor_.is_open()) {
        return;
    }
    acceptor_.async_accept(
        asio::make_strand(context_),
        [this](const boost::system::error_code& error, asio::ip::tcp::socket socket) {
            OnAccept(error, std::move(socket));
        });
}

void Listener::OnAccept(const boost::system::error_code& error, asio::ip::tcp::socket socket) {
    if (error == asio::error::operation_aborted || !acceptor_.is_open()) {
        return;
    }
    if (error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
        error == asio::error::no_memory) {
        // The connection stays queued; try again shortly rather than spin.
        retry_.expires_after(50ms);
        retry_.async_wait([this](const boost::system::error_code& waited) {
            if (!waited) {
                Accept();
            }
        });
        return;
    }
    if (!error) {
        boost::system::error_code gone;
        const auto peer = socket.remote_endpoint(gone);
        std::string from = gone ? std::string() : peer.address().to_string();
        // One sender may not take every connection. Counts change only here
        // (up) and as connections end (down), so a check holds until Start.
        if (gone || parts_.registry.size() >= parts_.limits.max_connections ||
            parts_.registry.FromSender(from) >= parts_.limits.max_connections_per_sender) {
            parts_.counters.refused_connections.fetch_add(gone ? 0 : 1, std::memory_order_relaxed);
            boost::system::error_code ignored;
            socket.close(ignored);
        } else {
            // Each write goes out at once: a streamed answer's pieces, each a
            // write of its own, would otherwise wait for the client's delayed
            // acknowledgement of the one before, some 40 ms a piece.
            boost::system::error_code ignored;
            socket.set_option(asio::ip::tcp::no_delay(true), ignored);
            std::make_shared<Connection>(std::move(socket), parts_)->Start(std::move(from));
        }
    }
    Accept();
}

}  // namespace hlx_service
