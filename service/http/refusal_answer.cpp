#include "refusal_answer.h"

namespace hlx_service {

namespace http = boost::beast::http;

http::response<http::string_body> RefusalAnswer(const Refusal& refusal) {
    http::response<http::string_body> answer{static_cast<http::status>(refusal.status), 11};
    if (refusal.status == 415) {
        // Names the one coding taken, as a client that sent another expects.
        answer.set(http::field::accept_encoding, "identity");
    }
    answer.set(http::field::content_type, "text/plain; charset=utf-8");
    answer.body() = refusal.reason + "\n";
    answer.keep_alive(false);
    answer.prepare_payload();
    return answer;
}

}  // namespace hlx_service
