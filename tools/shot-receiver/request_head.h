// The head of a request as the receiver takes it: the request line and the
// header fields, read strictly, so that a request which breaks HTTP/1.1's
// syntax gets a reason rather than a guess, and what they say of the body.
#ifndef HLX_TOOLS_REQUEST_HEAD_H
#define HLX_TOOLS_REQUEST_HEAD_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hlx_tools {

struct HeaderField {
    std::string name;   // as sent
    std::string value;  // without the white space around it
};

struct RequestHead {
    std::string method;
    std::string target;
    std::string version;  // "HTTP/1.0" or "HTTP/1.1"
    std::vector<HeaderField> fields;
    std::uint64_t content_length = 0;
    bool expects_continue = false;  // an HTTP/1.1 client waits for "100 Continue"
};

struct HeadReading {
    RequestHead head;
    int refusal = 0;     // 0: the request is taken; otherwise the status to refuse it with
    std::string reason;  // why it is refused, on one line, valid UTF-8
};

// Where the head in data ends, just past the empty line that closes it;
// npos while it has not ended. A line may end in a bare line feed here, so
// that ReadRequestHead can name it rather than the wait go on.
std::size_t HeadEnd(std::string_view data);

// head: the request line and the header fields, each ended by CRLF, and the
// empty line. A body over body_limit bytes, a coded body (Content-Encoding)
// and a body without a Content-Length (Transfer-Encoding) are refused too.
HeadReading ReadRequestHead(std::string_view head, std::uint64_t body_limit);

// Whether two header names are the same, as names are compared.
bool SameName(std::string_view a, std::string_view b);

}  // namespace hlx_tools

#endif
