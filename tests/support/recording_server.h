// A plain socket HTTP server for tests: it records the raw bytes of every
// request it receives and answers as it is told.
#ifndef HLX_TESTS_RECORDING_SERVER_H
#define HLX_TESTS_RECORDING_SERVER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hlx_test {

struct Answer {
    int status = 200;
    // The response body, sent in these pieces with `pause` between them.
    std::vector<std::string> pieces;
    std::chrono::milliseconds pause{0};
    // Keep the connection open without answering until the server stops;
    // the server goes on accepting other connections meanwhile.
    bool never = false;

    // How the answer goes out.
    enum class Form {
        kWhole,            // head and pieces, then the connection is closed
        kResetBeforeHead,  // nothing: the connection is reset
        kResetAfterHead,   // the head and the first piece, then a reset
        kSilentAfterHead,  // the head and the first piece, then silence until the server stops
        kTrickle,          // head and pieces one byte at a time, `pause` apart, until the
                           // client leaves or the server stops
        kTrickleBody,      // the head at once, then the pieces as kTrickle sends them
    };
    Form form = Form::kWhole;
};

struct Request {
    std::string head;  // request line and headers, up to and including the empty line
    std::string body;  // exactly Content-Length bytes
    // Taken just before the answer's last piece goes out: a client that has
    // read the whole answer returns after it.
    std::chrono::steady_clock::time_point answered;
};

class RecordingServer {
  public:
    // Listens on address:port (port 80 unless told otherwise); throws
    // std::runtime_error when it cannot.
    RecordingServer(const std::string& address, Answer answer, std::uint16_t port = 80);
    ~RecordingServer();
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    // Waits until `count` requests have been answered (or timeout).
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout);
    // Waits until `count` requests have arrived whole, answered or not.
    bool WaitForArrivals(std::size_t count, std::chrono::milliseconds timeout);
    // Requests answered whole, in order.
    std::vector<Request> Requests() const;
    // Every request that arrived whole, answered or not, in order.
    std::vector<Request> Arrivals() const;
    void SetAnswer(const Answer& answer);

  private:
    void Serve();
    // False when the client's socket is to be kept open (held_).
    bool Handle(std::intptr_t client);

    std::intptr_t listener_;
    Answer answer_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Request> requests_;
    std::vector<Request> arrivals_;
    std::vector<std::intptr_t> held_;  // connections left unanswered
    bool stopping_ = false;
    std::thread thread_;
};

// Header lines of a request head (without the request line), in order.
std::vector<std::string> HeaderLines(const std::string& head);
// The first line of a request head.
std::string RequestLine(const std::string& head);

}  // namespace hlx_test

#endif
