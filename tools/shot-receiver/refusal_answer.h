// The answer to a request the receiver refuses before httplib sees it.
#ifndef HLX_TOOLS_REFUSAL_ANSWER_H
#define HLX_TOOLS_REFUSAL_ANSWER_H

#include <string>
#include <string_view>

namespace hlx_tools {

// The whole HTTP/1.1 answer: the status, the reason as one line of text, and
// "Connection: close", since the rest of what the client sent is not read.
std::string RefusalAnswer(int status, std::string_view reason);

}  // namespace hlx_tools

#endif
