// What passes between the network front and the service behind it: a whole
// request in, one answer out. The front knows HTTP; the handler knows shots.
#ifndef HLX_SERVICE_HTTP_EXCHANGE_H
#define HLX_SERVICE_HTTP_EXCHANGE_H

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace hlx_service {

struct HttpRequest {
    std::string method;        // as sent, e.g. "POST"
    std::string target;        // path and query, as sent
    std::string content_type;  // the Content-Type field, empty when absent
    std::string body;
    std::string from;           // the peer's address, e.g. "127.0.0.1" or "::1"
    std::string authorization;  // the Authorization field, empty when absent
    std::string if_none_match;  // the If-None-Match fields, joined by ", "; empty when absent
};

struct HttpAnswer {
    int status = 200;
    std::string content_type;  // empty: no Content-Type field
    std::string body;
    // Further fields, e.g. {"Retry-After", "1"} or {"Allow", "POST"}.
    std::vector<std::pair<std::string, std::string>> fields;
    // When set, the body is sent in chunks as this returns them, until it
    // returns an empty piece; `body` is then ignored. Called on the
    // connection's own strand, one piece at a time, so that an answer of any
    // length takes constant memory.
    std::function<std::string()> stream;
    // When set with `stream`, each call of `stream` is handed to this to run
    // elsewhere (a thread of the handler's, so that a piece read from a
    // store keeps the connection's thread free), and its piece is written
    // once it returns; still one call at a time. Without it, `stream` is
    // called on the connection's strand.
    std::function<void(std::function<void()>)> stream_runner;
    std::chrono::milliseconds delay{0};  // wait this long before answering
    bool drop = false;                   // close the connection instead
};

// Takes the answer to one request; call it exactly once, from any thread.
using AnswerSender = std::function<void(HttpAnswer)>;

// A request the front refused before any handler saw it (400, 408, 411,
// 413, 415, 505), so that the service can keep it among its refusals.
struct FrontRefusal {
    std::string from;
    int status = 0;
    std::string reason;
    std::string body;  // what of the body had arrived, possibly nothing
};

class RequestHandler {
  public:
    virtual ~RequestHandler() = default;

    // Every request the front took whole. The answer may be sent later and
    // from another thread: a post is answered once its shot is committed.
    virtual void Handle(HttpRequest request, AnswerSender answer) = 0;

    // Called on the front's own threads; must not block.
    virtual void Refused(const FrontRefusal& refusal) = 0;
};

}  // namespace hlx_service

#endif
