// A small synchronous HTTP/1.1 client on Boost.Beast for the service's tests:
// one request, one answer, every step bounded by a timeout. It keeps its
// connection for the next request while the server keeps it alive, or
// opens one per request when asked to.
#ifndef HLX_TESTS_SERVICE_BEAST_CLIENT_H
#define HLX_TESTS_SERVICE_BEAST_CLIENT_H

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/verb.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

struct BeastAnswer {
    int status = 0;
    std::string body;
    boost::beast::http::fields fields;

    std::string Field(const std::string& name) const;
};

class BeastClient {
  public:
    enum class Connections {
        kKeptAlive,
        // "Connection: close" on each request: no connection outlives its
        // answer, so none goes stale while a test waits or restarts the
        // server.
        kOnePerRequest,
    };

    // Called with every whole answer, after the request that got it.
    using Observer = std::function<void(boost::beast::http::verb method, const std::string& target,
                                        const BeastAnswer& answer)>;

    BeastClient(std::string address, int port,
                std::chrono::milliseconds timeout = std::chrono::seconds(10),
                Connections connections = Connections::kKeptAlive, Observer observer = {});
    BeastClient(const BeastClient&) = delete;
    BeastClient& operator=(const BeastClient&) = delete;

    // Connects first when no connection is open. Nothing when there was no
    // whole answer (no connection, a close, the time ran out); the
    // connection is then dropped, and the next request opens a new one.
    std::optional<BeastAnswer> Request(boost::beast::http::verb method, const std::string& target,
                                       const std::string& body = std::string(),
                                       const std::string& content_type = std::string());

    std::optional<BeastAnswer> Get(const std::string& target) {
        return Request(boost::beast::http::verb::get, target);
    }
    std::optional<BeastAnswer> PostJson(const std::string& target, const std::string& body) {
        return Request(boost::beast::http::verb::post, target, body, "application/json");
    }

    // An Authorization field for every request from now on; empty for none.
    void Authorize(std::string field) { authorization_ = std::move(field); }

    // Whether the last request failed at connecting: nothing of it was sent.
    bool connect_failed() const { return connect_failed_; }
    // Why the last request got no answer.
    std::string error_message() const { return error_.message(); }

    void Close();

  private:
    bool Connect();
    // Runs the queued operations to their end; the error they left.
    boost::beast::error_code RunToEnd();

    const std::string address_;
    const int port_;
    const std::chrono::milliseconds timeout_;
    const Connections connections_;
    const Observer observer_;
    std::string authorization_;
    boost::asio::io_context io_;
    std::optional<boost::beast::tcp_stream> stream_;
    boost::beast::flat_buffer buffer_;
    boost::beast::error_code error_;
    bool connect_failed_ = false;
};

#endif
