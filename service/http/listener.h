// Accepts connections, each on a strand of its own, up to the cap; past it
// a new connection is closed at once so that no one else waits.
#ifndef HLX_SERVICE_LISTENER_H
#define HLX_SERVICE_LISTENER_H

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <string>

#include "front_parts.h"

namespace hlx_service {

class Listener {
  public:
    Listener(boost::asio::io_context& context, FrontParts& parts);

    // Opens the port (see ListenExclusively) and begins accepting once the
    // context runs. Empty on success, else why not.
    std::string Listen(const std::string& address, int port);
    int port() const { return port_; }

    // Stops accepting, and says so in the front's log; from any thread.
    void Close();

  private:
    void Accept();
    void OnAccept(const boost::system::error_code& error, boost::asio::ip::tcp::socket socket);

    boost::asio::io_context& context_;
    FrontParts& parts_;
    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;  // after running out of file descriptors
    int port_ = 0;
};

}  // namespace hlx_service

#endif
