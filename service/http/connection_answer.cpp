#include <boost/asio/post.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/range/iterator_range.hpp>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "answer_coding.h"
#include "connection.h"
#include "request_target.h"

namespace hlx_service {

namespace asio = boost::asio;
namespace http = boost::beast::http;

void Connection::HandOver() {
    state_ = State::kHandling;
    // A wait without end while the handler has the request: it keeps the
    // connection (the sender holds only a weak reference) and the context's
    // work, and a stop shortens it.
    Arm(Clock::time_point::max());
    ++served_;
    const auto& message = parser_->get();
    keep_alive_ = message.keep_alive() && served_ < parts_.limits.requests_per_connection;
    head_only_ = message.method() == http::verb::head;
    asked_version_ = message.version();
    accept_encoding_ = std::string(message[http::field::accept_encoding]);
    std::string authorization(message[http::field::authorization]);
    // A list field may come in several lines: together they are one list.
    std::string if_none_match;
    for (const auto& field :
         boost::make_iterator_range(message.equal_range(http::field::if_none_match))) {
        if_none_match += (if_none_match.empty() ? "" : ", ") + std::string(field.value());
    }
    HttpRequest request{method_,
                        OriginForm(target_),
                        std::string(message[http::field::content_type]),
                        parser_->release().body(),
                        from_,
                        std::move(authorization),
                        std::move(if_none_match)};
    parser_.reset();
    try {
        parts_.handler.Handle(std::move(request), MakeSender());
    } catch (const std::exception& error) {
        // No answer will come: the client is told by the closed connection,
        // and the process goes on serving the others.
        std::fprintf(stderr, "shot-service: a request failed: %s\n", error.what());
        Close();
    }
}

AnswerSender Connection::MakeSender() {
    const std::weak_ptr<Connection> weak = shared_from_this();
    const std::shared_ptr<SenderGate> gate = parts_.gate;
    const unsigned request = served_;
    return [weak, gate, request](HttpAnswer answer) {
        // A connection gone, or a front gone, takes no answer: it is dropped.
        gate->IfOpen([&] {
            if (const std::shared_ptr<Connection> self = weak.lock()) {
                asio::post(self->strand_, [self, request, answer = std::move(answer)]() mutable {
                    self->OnAnswer(std::move(answer), request);
                });
            }
        });
    };
}

void Connection::OnAnswer(HttpAnswer answer, unsigned request) {
    if (state_ != State::kHandling || request != served_) {
        return;  // closed meanwhile, or a second answer to one request
    }
    answer_ = std::move(answer);
    if (answer_.delay.count() > 0) {
        delay_.expires_after(answer_.delay);
        delay_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            if (!error && self->state_ == State::kHandling) {
                self->SendAnswer();
            }
        });
        return;
    }
    SendAnswer();
}

void Connection::SendAnswer() {
    if (answer_.drop) {
        parts_.counters.dropped.fetch_add(1, std::memory_order_relaxed);
        Log(0);
        Close();
        return;
    }
    try {
        CodeForClient(answer_, accept_encoding_);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "shot-service: an answer could not be coded: %s\n", error.what());
        Log(0);
        Close();
        return;
    }
    parts_.counters.CountAnswer(answer_.status);
    if (answer_.stream) {
        SendStream();
    } else {
        SendWhole();
    }
}

// A client has as long to take an answer (or a piece of one) as it had to
// send its request; a stop's bound stays.
void Connection::ArmForAnswer() {
    const Clock::time_point bound = Clock::now() + parts_.limits.request_time;
    Arm(stopping_ ? std::min(armed_until_, bound) : bound);
}

// The handler's fields, then the connection's.
template <class Message>
void Connection::SetAnswerFields(Message& message) const {
    if (!answer_.content_type.empty()) {
        message.set(http::field::content_type, answer_.content_type);
    }
    for (const auto& [name, value] : answer_.fields) {
        message.insert(name, value);
    }
    const bool keep = keep_alive_ && !stopping_;
    message.keep_alive(keep);
    if (keep) {
        if (asked_version_ == 10) {
            // An HTTP/1.0 client that asked to keep the connection is told
            // so; to it an HTTP/1.1 answer alone does not say it.
            message.set(http::field::connection, "keep-alive");
        }
        // Tells the client how long and how often it may come back.
        const auto idle_seconds = (parts_.limits.idle_time.count() + 999) / 1000;
        message.set(http::field::keep_alive,
                    "timeout=" + std::to_string(idle_seconds) +
                        ", max=" + std::to_string(parts_.limits.requests_per_connection - served_));
    }
}

void Connection::SendWhole() {
    whole_.emplace(static_cast<http::status>(answer_.status), 11);
    SetAnswerFields(*whole_);
    whole_->body() = std::move(answer_.body);
    whole_->prepare_payload();
    WriteWhole(answer_.status);
}

void Connection::WriteWhole(int status) {
    state_ = State::kWriting;
    ArmForAnswer();
    const auto written = [self = shared_from_this(), status](const boost::system::error_code& error,
                                                             std::size_t) {
        self->OnWritten(error, status);
    };
    if (head_only_) {
        head_answer_.emplace(whole_->base());
        OnStream([&](auto& stream) { http::async_write(stream, *head_answer_, written); });
    } else {
        OnStream([&](auto& stream) { http::async_write(stream, *whole_, written); });
    }
}

void Connection::SendStream() {
    // HTTP/1.0 has no chunks: the end of the connection ends the body.
    const bool chunked = asked_version_ != 10;
    keep_alive_ = keep_alive_ && chunked;
    streamed_.emplace(static_cast<http::status>(answer_.status), 11);
    SetAnswerFields(*streamed_);
    streamed_->chunked(chunked);
    streamed_->body().data = nullptr;
    streamed_->body().more = !head_only_;
    if (answer_.stream_runner) {
        stream_source_ = std::make_shared<std::function<std::string()>>(std::move(answer_.stream));
    }
    serializer_.emplace(*streamed_);
    state_ = State::kWriting;
    ArmForAnswer();
    OnStream([this](auto& stream) {
        http::async_write_header(
            stream, *serializer_,
            [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                if (self->state_ == State::kClosed) {
                    return;
                }
                if (error || self->head_only_) {
                    self->OnWritten(error, self->answer_.status);
                } else {
                    self->NextPiece();
                }
            });
    });
}

// One piece in memory at a time, each with the answer's time bound.
void Connection::NextPiece() {
    if (!stream_source_) {
        std::string piece;
        try {
            piece = answer_.stream();
        } catch (const std::exception& error) {
            EndEarly(error.what());
            return;
        }
        WritePiece(std::move(piece));
        return;
    }
    // Read where the handler says; the piece comes back as an answer does,
    // only while the connection and the front are there.
    const std::weak_ptr<Connection> weak = shared_from_this();
    answer_.stream_runner([weak, gate = parts_.gate, source = stream_source_] {
        std::string piece;
        std::optional<std::string> failed;
        try {
            piece = (*source)();
        } catch (const std::exception& error) {
            failed = error.what();
        }
        gate->IfOpen([&] {
            if (const std::shared_ptr<Connection> self = weak.lock()) {
                asio::post(self->strand_,
                           [self, piece = std::move(piece), failed = std::move(failed)]() mutable {
                               if (self->state_ == State::kClosed) {
                                   return;
                               }
                               if (failed) {
                                   self->EndEarly(failed->c_str());
                               } else {
                                   self->WritePiece(std::move(piece));
                               }
                           });
            }
        });
    });
}

void Connection::EndEarly(const char* why) {
    // The status went out already: closing without the last chunk is how
    // the client learns that the body is not whole.
    std::fprintf(stderr, "shot-service: an answer ended early: %s\n", why);
    Log(answer_.status);
    Close();
}

void Connection::WritePiece(std::string piece) {
    piece_ = std::move(piece);
    auto& body = streamed_->body();
    body.data = piece_.empty() ? nullptr : piece_.data();
    body.size = piece_.size();
    body.more = !piece_.empty();
    ArmForAnswer();
    OnStream([this](auto& stream) {
        http::async_write(
            stream, *serializer_,
            [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                if (self->state_ == State::kClosed) {
                    return;
                }
                if (error == http::error::need_buffer) {
                    self->NextPiece();
                } else {
                    self->OnWritten(error, self->answer_.status);
                }
            });
    });
}

void Connection::OnWritten(const boost::system::error_code& error, int status) {
    if (state_ == State::kClosed) {
        return;
    }
    Log(status);
    whole_.reset();
    head_answer_.reset();
    serializer_.reset();
    streamed_.reset();
    stream_source_.reset();
    answer_ = {};
    if (error) {
        Close();
    } else if (keep_alive_ && !stopping_) {
        NextRequest();
    } else {
        FinishSending();
    }
}

}  // namespace hlx_service
