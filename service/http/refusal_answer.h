// The answer to a request the front refuses itself.
#ifndef HLX_SERVICE_REFUSAL_ANSWER_H
#define HLX_SERVICE_REFUSAL_ANSWER_H

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "request_checks.h"

namespace hlx_service {

// The status, the reason as one line of plain text, and "Connection: close",
// since the rest of what the client sent is not read.
boost::beast::http::response<boost::beast::http::string_body> RefusalAnswer(const Refusal& refusal);

}  // namespace hlx_service

#endif
