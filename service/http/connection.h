// One client's connection, as Beast's async server examples shape it: its own
// strand, a parser per request, every wait on a timer rather than a thread.
// It reads a request whole within the front's bounds, hands it to the
// handler, waits for the answer (from any thread) and writes it; then the
// next request on a kept-alive connection, or a graceful close.
#ifndef HLX_SERVICE_CONNECTION_H
#define HLX_SERVICE_CONNECTION_H

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "front_parts.h"
#include "request_checks.h"

namespace hlx_service {

class Connection : public std::enable_shared_from_this<Connection> {
  public:
    using Clock = std::chrono::steady_clock;

    // socket: accepted on a strand of its own.
    Connection(boost::asio::ip::tcp::socket socket, FrontParts& parts);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Joins the registry and begins reading; from: the peer's address.
    void Start(std::string from);

    // From any thread: ends the connection at once unless a request of it is
    // being answered, which gets until deadline.
    void Stop(Clock::time_point deadline);

  private:
    enum class State {
        kWaiting,    // for the first byte of a request
        kReading,    // a request has begun
        kHandling,   // the handler has the request
        kWriting,    // an answer is going out
        kLingering,  // answered and closing: reading what the client still sends
        kClosed,
    };
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

    // connection.cpp: life, deadline and end.
    void Begin();
    void Arm(Clock::time_point deadline);
    void Disarm();
    void OnDeadline();
    void OnStop(Clock::time_point deadline);
    void FinishSending();
    void Drain();
    void Close();
    void Log(int status) const;
    // Runs op on the stream a request and its answer pass through: the
    // socket, or TLS over it.
    template <class Op>
    void OnStream(Op&& op) {
        if (tls_) {
            op(*tls_);
        } else {
            op(socket_);
        }
    }

    // connection_read.cpp: a request, whole or refused.
    void NextRequest();
    void ContinueHead();
    void OnHeadBytes(const boost::system::error_code& error, std::size_t bytes);
    bool ParseHead();
    void OnHead();
    void ReadBody();
    void OnReadFailed(const boost::system::error_code& error);
    void Refuse(const Refusal& refusal);
    std::string RawHead() const;
    std::string BodySoFar() const;

    // connection_answer.cpp: the handler's answer.
    void HandOver();
    AnswerSender MakeSender();
    void OnAnswer(HttpAnswer answer, unsigned request);
    void SendAnswer();
    void SendWhole();
    void SendStream();
    void NextPiece();
    void WritePiece(std::string piece);
    void EndEarly(const char* why);  // a streamed answer's source failed
    void WriteWhole(int status);
    void ArmForAnswer();
    void OnWritten(const boost::system::error_code& error, int status);
    template <class Message>
    void SetAnswerFields(Message& message) const;

    const boost::asio::any_io_executor strand_;
    boost::asio::ip::tcp::socket socket_;
    const std::shared_ptr<boost::asio::ssl::context> tls_context_;  // null: plain HTTP
    std::optional<boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>> tls_;
    FrontParts& parts_;
    boost::asio::steady_timer deadline_;
    boost::asio::steady_timer delay_;
    unsigned timer_generation_ = 0;  // a wait that is not the latest acts on nothing
    Clock::time_point armed_until_ = Clock::time_point::max();
    State state_ = State::kWaiting;
    bool timed_out_ = false;
    bool stopping_ = false;
    std::string from_;

    // The request being read.
    boost::beast::flat_buffer buffer_;
    std::optional<Parser> parser_;
    std::string head_text_;  // the head's bytes the parser has taken
    Clock::time_point wait_start_;
    Clock::time_point first_byte_;
    std::string method_;
    std::string target_;
    unsigned served_ = 0;  // requests handed over on this connection
    bool keep_alive_ = false;
    bool head_only_ = false;       // a HEAD request: the answer's head alone
    unsigned asked_version_ = 11;  // the request's HTTP version, 10 or 11
    std::string accept_encoding_;  // the request's Accept-Encoding

    // The answer being written.
    HttpAnswer answer_;
    std::optional<boost::beast::http::response<boost::beast::http::empty_body>> interim_;
    std::optional<boost::beast::http::response<boost::beast::http::string_body>> whole_;
    std::optional<boost::beast::http::response<boost::beast::http::empty_body>> head_answer_;
    std::optional<boost::beast::http::response<boost::beast::http::buffer_body>> streamed_;
    std::optional<boost::beast::http::response_serializer<boost::beast::http::buffer_body>>
        serializer_;
    std::string piece_;
    // The stream of an answer whose pieces are read elsewhere: shared with
    // the call that runs there, so that its state carries from piece to piece.
    std::shared_ptr<std::function<std::string()>> stream_source_;

    std::array<char, 4096> drained_{};
    std::size_t drained_bytes_ = 0;
};

}  // namespace hlx_service

#endif
