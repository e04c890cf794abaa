/*
 * Tries every descriptor listed under /proc/self/fd and shuts down in both directions the socket
 * whose local and peer addresses and ports, as numeric text, equal those that httplib put in the
 * request.
 */
#include <httplib.h>
#include <netdb.h>
#include <sys/socket.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "connection_drop.h"

namespace hlx_tools {

namespace {

struct Endpoint {
    std::string address;
    int port = -1;
};

// The numeric address and port as httplib reports them in a request.
bool Describe(const sockaddr_storage& socket_address, socklen_t length, Endpoint& out) {
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> service{};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&socket_address), length, host.data(),
                    static_cast<socklen_t>(host.size()), service.data(),
                    static_cast<socklen_t>(service.size()), NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return false;
    }
    out.address = host.data();
    out.port = std::atoi(service.data());
    return true;
}

// Descriptors that are not connected sockets fail getsockname or getpeername and match nothing.
bool Matches(int fd, const httplib::Request& request) {
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t local_length = sizeof local;
    socklen_t peer_length = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) {
        return false;
    }
    Endpoint here;
    Endpoint there;
    // All four values must agree, so a second connection from the same client address is told
    // apart by its port.
    return Describe(local, local_length, here) && Describe(peer, peer_length, there) &&
           here.port == request.local_port && there.port == request.remote_port &&
           here.address == request.local_addr && there.address == request.remote_addr;
}

}  // namespace

bool DropConnection(const httplib::Request& request) {
    // httplib hands a handler no socket: find the one whose two ends are the
    // request's, among the process's open descriptors.
    std::error_code error;
    // If the directory cannot be opened, error is set and the loop runs zero times, so the result
    // is false.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string name = entry.path().filename().string();
        char* end = nullptr;
        const long fd = std::strtol(name.c_str(), &end, 10);
        // Skips names that are not wholly decimal, such as one with trailing text.
        if (end == name.c_str() || *end != '\0') {
            continue;
        }
        if (Matches(static_cast<int>(fd), request)) {
            // The first match ends the search, and the result is whether shutdown succeeded.
            return shutdown(static_cast<int>(fd), SHUT_RDWR) == 0;
        }
    }
    return false;
}

}  // namespace hlx_tools
