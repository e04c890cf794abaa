#include "recording_server.h"

#include <stdexcept>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
using SocketLength = int;
namespace {
void CloseSocket(std::intptr_t s) {
    closesocket(static_cast<SOCKET>(s));
}
struct SocketLibrary {
    SocketLibrary() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};
void EnsureSockets() {
    static SocketLibrary library;
}
}  // namespace
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
using SocketLength = socklen_t;
namespace {
void CloseSocket(std::intptr_t s) {
    close(static_cast<int>(s));
}
void EnsureSockets() {}
}  // namespace
#define WSAPoll poll
#endif

namespace hlx_test {

namespace {

// A client that hangs up early must not end the test process with SIGPIPE.
#if defined(MSG_NOSIGNAL)
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

std::size_t ContentLength(const std::string& head) {
    for (const std::string& line : HeaderLines(head)) {
        std::string name = line.substr(0, line.find(':'));
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (name == "content-length") {
            return std::stoul(line.substr(line.find(':') + 1));
        }
    }
    return 0;
}

// Waits up to `ms` for the socket to become readable.
bool Readable(std::intptr_t s, int ms) {
    pollfd p{};
    p.fd = static_cast<decltype(p.fd)>(s);
    p.events = POLLIN;
    return WSAPoll(&p, 1, ms) > 0;
}

// Closes with a reset instead of an orderly end.
void Reset(std::intptr_t s) {
    linger abort{};
    abort.l_onoff = 1;
    abort.l_linger = 0;
    setsockopt(static_cast<decltype(pollfd::fd)>(s), SOL_SOCKET, SO_LINGER,
               reinterpret_cast<const char*>(&abort), sizeof abort);
}

bool SendAll(std::intptr_t s, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const auto n = send(static_cast<decltype(pollfd::fd)>(s), data.data() + sent,
                            static_cast<int>(data.size() - sent), kSendFlags);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::vector<std::string> HeaderLines(const std::string& head) {
    std::vector<std::string> lines;
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        const std::size_t end = head.find("\r\n", start);
        if (end == std::string::npos || end == start) {
            break;
        }
        lines.push_back(head.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::string RequestLine(const std::string& head) {
    return head.substr(0, head.find("\r\n"));
}

RecordingServer::RecordingServer(const std::string& address, Answer answer, std::uint16_t port)
    : answer_(std::move(answer)) {
    EnsureSockets();
    const auto s = socket(AF_INET, SOCK_STREAM, 0);
    listener_ = static_cast<std::intptr_t>(s);
    int yes = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    if (bind(s, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 ||
        listen(s, 16) != 0) {
        CloseSocket(listener_);
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
    }
    thread_ = std::thread(&RecordingServer::Serve, this);
}

RecordingServer::~RecordingServer() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    for (const std::intptr_t client : held_) {
        CloseSocket(client);
    }
    CloseSocket(listener_);
}

void RecordingServer::SetAnswer(const Answer& answer) {
    const std::lock_guard<std::mutex> lock(mutex_);
    answer_ = answer;
}

bool RecordingServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool RecordingServer::WaitForArrivals(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return arrivals_.size() >= count; });
}

std::vector<Request> RecordingServer::Requests() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<Request> RecordingServer::Arrivals() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return arrivals_;
}

void RecordingServer::Serve() {
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        if (!Readable(listener_, 50)) {
            continue;
        }
        const auto client = accept(static_cast<decltype(pollfd::fd)>(listener_), nullptr, nullptr);
        if (static_cast<std::intptr_t>(client) < 0) {
            continue;
        }
        if (Handle(static_cast<std::intptr_t>(client))) {
            CloseSocket(static_cast<std::intptr_t>(client));
        }
    }
}

bool RecordingServer::Handle(std::intptr_t client) {
    Request request;
    std::string data;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t headEnd = std::string::npos;
    while (std::chrono::steady_clock::now() < deadline) {
        if (headEnd != std::string::npos &&
            data.size() >= headEnd + 4 + ContentLength(data.substr(0, headEnd + 4))) {
            break;
        }
        if (!Readable(client, 50)) {
            continue;
        }
        const auto n = recv(static_cast<decltype(pollfd::fd)>(client), buffer, sizeof buffer, 0);
        if (n <= 0) {
            return true;  // closed before a whole request arrived
        }
        data.append(buffer, static_cast<std::size_t>(n));
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
        }
    }
    if (headEnd == std::string::npos) {
        return true;
    }
    request.head = data.substr(0, headEnd + 4);
    request.body = data.substr(headEnd + 4);

    Answer answer;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        answer = answer_;
        arrivals_.push_back(request);
    }
    changed_.notify_all();
    const auto untilStopped = [&] {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopping_; });
    };
    if (answer.never) {
        const std::lock_guard<std::mutex> lock(mutex_);
        held_.push_back(client);
        return false;
    }
    using Form = Answer::Form;
    if (answer.form == Form::kResetBeforeHead) {
        Reset(client);
        return true;
    }
    std::size_t length = 0;
    for (const std::string& piece : answer.pieces) {
        length += piece.size();
    }
    const std::string head =
        "HTTP/1.1 " + std::to_string(answer.status) +
        " Test\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(length) +
        "\r\nConnection: close\r\n\r\n";
    if (answer.form == Form::kTrickle || answer.form == Form::kTrickleBody) {
        std::string all = head;
        if (answer.form == Form::kTrickleBody) {
            if (!SendAll(client, head)) {
                return true;
            }
            all.clear();
        }
        for (const std::string& piece : answer.pieces) {
            all += piece;
        }
        for (const char c : all) {
            if (!SendAll(client, std::string(1, c))) {
                return true;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            if (changed_.wait_for(lock, answer.pause, [&] { return stopping_; })) {
                return true;
            }
        }
    } else if (answer.form != Form::kWhole) {
        SendAll(client, head + (answer.pieces.empty() ? std::string() : answer.pieces[0]));
        if (answer.form == Form::kResetAfterHead) {
            // Let the client read what was sent before the reset discards it.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Reset(client);
        } else {
            untilStopped();
        }
        return true;
    }
    if (answer.pieces.empty()) {
        request.answered = std::chrono::steady_clock::now();
    }
    if (answer.form == Form::kWhole) {
        SendAll(client, head);
        for (std::size_t i = 0; i < answer.pieces.size(); ++i) {
            if (i != 0) {
                std::this_thread::sleep_for(answer.pause);
            }
            if (i + 1 == answer.pieces.size()) {
                request.answered = std::chrono::steady_clock::now();
            }
            SendAll(client, answer.pieces[i]);
        }
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(request));
    }
    changed_.notify_all();
    return true;
}

}  // namespace hlx_test
