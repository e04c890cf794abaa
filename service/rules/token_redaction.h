// Keeps the service token of a message out of what the service's page and
// API show: the service may listen on every interface, and the token is a
// secret of whoever posted the message.
#ifndef HLX_TOOLS_TOKEN_REDACTION_H
#define HLX_TOOLS_TOKEN_REDACTION_H

#include <string>
#include <string_view>

namespace hlx_tools {

inline constexpr std::string_view kTokenKey = "SDKValidationToken";
inline constexpr std::string_view kRedacted = "(redacted)";

// The body with the value of every token member replaced by kRedacted, found
// by reading the JSON text as far as it goes, so that a body that is not
// valid JSON is covered too. An empty token stays empty: it hides nothing.
std::string RedactTokenInBody(std::string_view body);

// The reason with the body excerpt that a JSON parse error quotes ("last
// read: '...'") replaced by kRedacted when the excerpt may reach into a token
// value of the body.
std::string RedactTokenInReason(std::string_view body, std::string_view reason);

}  // namespace hlx_tools

#endif
