#include "service/beast_client.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <utility>

namespace http = boost::beast::http;
using boost::asio::ip::tcp;

std::string BeastAnswer::Field(const std::string& name) const {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : std::string(found->value());
}

BeastClient::BeastClient(std::string address, int port, std::chrono::milliseconds timeout,
                         Connections connections, Observer observer)
    : address_(std::move(address)),
      port_(port),
      timeout_(timeout),
      connections_(connections),
      observer_(std::move(observer)) {}

void BeastClient::Close() {
    if (stream_) {
        boost::beast::error_code ignored;
        stream_->socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_->close();
        stream_.reset();
    }
    buffer_.clear();
}

boost::beast::error_code BeastClient::RunToEnd() {
    io_.restart();
    io_.run();
    return error_;
}

bool BeastClient::Connect() {
    boost::beast::error_code bad_address;
    const auto ip = boost::asio::ip::make_address(address_, bad_address);
    if (bad_address) {
        error_ = bad_address;
        return false;
    }
    stream_.emplace(io_);
    stream_->expires_after(timeout_);
    stream_->async_connect(tcp::endpoint(ip, static_cast<unsigned short>(port_)),
                           [this](boost::beast::error_code error) { error_ = error; });
    if (RunToEnd()) {
        Close();
        return false;
    }
    return true;
}

std::optional<BeastAnswer> BeastClient::Request(http::verb method, const std::string& target,
                                                const std::string& body,
                                                const std::string& content_type) {
    connect_failed_ = !stream_ && !Connect();
    if (connect_failed_) {
        return std::nullopt;
    }
    http::request<http::string_body> request{method, target, 11};
    request.set(http::field::host, address_);
    if (!authorization_.empty()) {
        request.set(http::field::authorization, authorization_);
    }
    if (!content_type.empty()) {
        request.set(http::field::content_type, content_type);
    }
    request.body() = body;
    request.prepare_payload();
    request.keep_alive(connections_ == Connections::kKeptAlive);

    // A HEAD answer's head says how long a body would be; none follows.
    http::response_parser<http::string_body> parser;
    parser.skip(method == http::verb::head);
    stream_->expires_after(timeout_);
    http::async_write(*stream_, request,
                      [this](boost::beast::error_code error, std::size_t) { error_ = error; });
    if (!RunToEnd()) {
        http::async_read(*stream_, buffer_, parser,
                         [this](boost::beast::error_code error, std::size_t) { error_ = error; });
        RunToEnd();
    }
    if (error_) {
        Close();
        return std::nullopt;
    }
    http::response<http::string_body> response = parser.release();
    // The connection ends with this answer: the next request needs a new
    // one rather than a write into a closed one.
    if (!request.keep_alive() || !response.keep_alive()) {
        Close();
    }
    BeastAnswer answer;
    answer.status = static_cast<int>(response.result_int());
    answer.body = std::move(response.body());
    answer.fields = std::move(static_cast<http::fields&>(response));
    if (observer_) {
        observer_(method, target, answer);
    }
    return answer;
}
