/*
 * Builds a complete HTTP/1.1 refusal: a status line with its reason phrase, a plain-text body
 * holding the reason and a newline, a Content-Length that matches that body, and Connection:
 * close.
 */
#include "refusal_answer.h"

namespace hlx_tools {

namespace {

// Reason phrases for the statuses a request is refused with; any other status, 400 included, reads
// "Bad Request".
const char* StatusText(int status) {
    switch (status) {
        case 408:
            return "Request Timeout";
        case 411:
            return "Length Required";
        case 413:
            return "Content Too Large";
        case 415:
            return "Unsupported Media Type";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Bad Request";
    }
}

}  // namespace

std::string RefusalAnswer(int status, std::string_view reason) {
    // Content-Length counts this body with its newline: the reason "bad" gives 4.
    const std::string body = std::string(reason) + "\n";
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\n";
    if (status == 415) {
        // Names the one coding taken, as a client that sent another expects.
        answer += "Accept-Encoding: identity\r\n";
    }
    answer += "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return answer;
}

}  // namespace hlx_tools
