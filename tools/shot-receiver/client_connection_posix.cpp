/*
 * Wraps one accepted POSIX socket whose waits poll in slices of at most kStopSlice and check the
 * server's stop between slices, so Receive and Send end at their deadline or soon after a stop.
 * The ends are read once, at construction, and the destructor closes the socket.
 */
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "client_connection.h"

namespace hlx_tools {

namespace {

using namespace std::chrono_literals;

// How long a wait goes before it looks at the server's stop again.
constexpr auto kStopSlice = 100ms;
// What FinishSending reads at most before it closes anyway.
constexpr auto kLingerTime = 2s;
// One MiB: draining ends after this many bytes even if the client keeps sending.
constexpr std::size_t kLingerBytes = 1 << 20;

bool Describe(const sockaddr_storage& address, socklen_t length, std::string& host, int& port) {
    std::array<char, NI_MAXHOST> host_text{};
    std::array<char, NI_MAXSERV> service{};
    // The numeric flags avoid any name lookup, so the host stays address text and the service a
    // port number that atoi reads.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host_text.data(),
                    static_cast<socklen_t>(host_text.size()), service.data(),
                    static_cast<socklen_t>(service.size()), NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return false;
    }
    host = host_text.data();
    port = std::atoi(service.data());
    return true;
}

ConnectionEnds EndsOf(int socket) {
    ConnectionEnds ends;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        Describe(address, length, ends.remote_address, ends.remote_port);
    }
    // Reset because getpeername rewrote length; if either call fails, that end keeps empty text
    // and port -1.
    length = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        Describe(address, length, ends.local_address, ends.local_port);
    }
    return ends;
}

}  // namespace

ClientConnection::ClientConnection(int socket, std::function<bool()> stopping)
    : socket_(socket), stopping_(std::move(stopping)), ends_(EndsOf(socket)) {}

ClientConnection::~ClientConnection() {
    close(socket_);
}

short ClientConnection::Wait(short events, Clock::time_point deadline) {
    for (;;) {
        if (stopping_()) {
            return 0;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Truncated to milliseconds, so a deadline under 1 ms away counts as passed and returns 0,
        // as a timeout does.
        if (left.count() <= 0) {
            return 0;
        }
        pollfd entry{socket_, events, 0};
        // Example: with 350 ms left, each poll waits 100 ms at most, so the stop is checked about
        // four times before the deadline.
        const int ready = poll(&entry, 1, static_cast<int>(std::min(left, kStopSlice).count()));
        if (ready > 0) {
            return entry.revents;
        }
        if (ready < 0 && errno != EINTR) {
            return POLLERR;
        }
    }
}

ClientConnection::Received ClientConnection::Receive(std::string& buffer,
                                                     Clock::time_point deadline) {
    std::array<char, 16384> chunk{};
    for (;;) {
        // A 0 from Wait means either the deadline or the stop; asking stopping_ again tells which.
        if (Wait(POLLIN, deadline) == 0) {
            return stopping_() ? Received::kStopped : Received::kTimeout;
        }
        const ssize_t got = recv(socket_, chunk.data(), chunk.size(), 0);
        if (got > 0) {
            buffer.append(chunk.data(), static_cast<std::size_t>(got));
            return Received::kData;
        }
        if (got == 0) {
            return Received::kEnd;
        }
        if (errno != EINTR && errno != EAGAIN) {
            return Received::kFailed;
        }
    }
}

bool ClientConnection::Send(std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        const short events = Wait(POLLOUT, deadline);
        // An error, a hang-up or an empty wait without POLLOUT counts as a failed send.
        if ((events & POLLOUT) == 0) {
            return false;
        }
        // MSG_NOSIGNAL keeps a hung-up client from raising SIGPIPE; after a partial send the rest
        // goes on the next pass.
        const ssize_t sent = send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        }
        bytes.remove_prefix(sent > 0 ? static_cast<std::size_t>(sent) : 0);
    }
    return true;
}

void ClientConnection::Abort() {
    shutdown(socket_, SHUT_RDWR);
}

void ClientConnection::FinishSending() {
    if (shutdown(socket_, SHUT_WR) != 0) {
        return;
    }
    const auto deadline = Clock::now() + kLingerTime;
    std::string drained;
    std::size_t total = 0;
    // Stops at end, timeout, stop or failure, or once the bytes counted over all reads reach
    // kLingerBytes.
    while (total < kLingerBytes && Receive(drained, deadline) == Received::kData) {
        total += drained.size();
        drained.clear();
    }
}

}  // namespace hlx_tools
