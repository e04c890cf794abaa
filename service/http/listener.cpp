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
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        retry_.cancel();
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
        if (parts_.registry.size() >= parts_.limits.max_connections) {
            parts_.counters.refused_connections.fetch_add(1, std::memory_order_relaxed);
            boost::system::error_code ignored;
            socket.close(ignored);
        } else {
            std::make_shared<Connection>(std::move(socket), parts_)->Start();
        }
    }
    Accept();
}

}  // namespace hlx_service
