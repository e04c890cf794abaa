// How the front's listening socket is opened.
#ifndef HLX_SERVICE_EXCLUSIVE_LISTEN_H
#define HLX_SERVICE_EXCLUSIVE_LISTEN_H

#include <boost/asio/ip/tcp.hpp>
#include <string>

namespace hlx_service {

// Opens the acceptor on the first address the name resolves to that binds.
// SO_REUSEADDR only, never SO_REUSEPORT: a second service on the same
// address and port must fail to bind rather than take half of the shots,
// while a restart needs no wait. Empty on success, else why not.
std::string ListenExclusively(boost::asio::ip::tcp::acceptor& acceptor, const std::string& address,
                              int port);

}  // namespace hlx_service

#endif
