// One connection a client opened to the receiver: the socket, read and
// written with every wait bounded by a deadline and by the server's stop.
#ifndef HLX_TOOLS_CLIENT_CONNECTION_H
#define HLX_TOOLS_CLIENT_CONNECTION_H

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace hlx_tools {

// The numeric address and port of each end, as httplib reports them in a
// request.
struct ConnectionEnds {
    std::string remote_address;
    int remote_port = -1;
    std::string local_address;
    int local_port = -1;
};

class ClientConnection {
  public:
    using Clock = std::chrono::steady_clock;

    enum class Received {
        kData,     // some bytes were appended
        kEnd,      // the client will send nothing more
        kTimeout,  // the deadline came first
        kStopped,  // the server is stopping
        kFailed,   // the connection broke
    };

    // Takes ownership of the socket; stopping tells whether the server stops.
    ClientConnection(int socket, std::function<bool()> stopping);
    ~ClientConnection();
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;

    int socket() const { return socket_; }
    const ConnectionEnds& ends() const { return ends_; }
    bool stopping() const { return stopping_(); }

    // Appends what arrives to buffer, waiting no later than the deadline.
    Received Receive(std::string& buffer, Clock::time_point deadline);

    // Sends all of bytes before the deadline; false when it could not.
    bool Send(std::string_view bytes, Clock::time_point deadline);

    // Ends the connection without an answer: the client sees it closed.
    void Abort();

    // Ends the sending side, then reads and drops what the client still sends
    // for a short while, so that closing with its request unread does not
    // reset the connection before the client has read the answer.
    void FinishSending();

  private:
    // Waits for the events until the deadline or the stop, in short slices
    // so that a stop is seen soon; the events that came, 0 when none.
    short Wait(short events, Clock::time_point deadline);

    int socket_;
    std::function<bool()> stopping_;
    ConnectionEnds ends_;
};

}  // namespace hlx_tools

#endif
