#include "exclusive_listen.h"

namespace hlx_service {

namespace asio = boost::asio;
using asio::ip::tcp;

std::string ListenExclusively(tcp::acceptor& acceptor, const std::string& address, int port) {
    if (port < 0 || port > 65535) {
        return "port " + std::to_string(port) + " is not a TCP port";
    }
    boost::system::error_code error;
    tcp::resolver resolver(acceptor.get_executor());
    const tcp::resolver::results_type endpoints =
        resolver.resolve(address, std::to_string(port),
                         tcp::resolver::passive | tcp::resolver::numeric_service, error);
    if (error) {
        return "cannot resolve " + address + ": " + error.message();
    }
    for (const auto& entry : endpoints) {
        boost::system::error_code ignored;
        acceptor.close(ignored);
        if (!acceptor.open(entry.endpoint().protocol(), error) &&
            !acceptor.set_option(tcp::acceptor::reuse_address(true), error) &&
            !acceptor.bind(entry.endpoint(), error) &&
            !acceptor.listen(asio::socket_base::max_listen_connections, error)) {
            return {};
        }
    }
    boost::system::error_code ignored;
    acceptor.close(ignored);  // keeps the bind's error, the one worth telling
    return "cannot listen on " + address + " port " + std::to_string(port) + ": " +
           (error ? error.message() : "no address");
}

}  // namespace hlx_service
