// The text form of a message body: "{" then the members with nothing between
// them but a comma and one line feed, then "}" and nothing after it.
#ifndef HLX_TOOLS_BODY_LAYOUT_H
#define HLX_TOOLS_BODY_LAYOUT_H

#include <string>
#include <string_view>

namespace hlx_tools {

// Why a body that parses as a JSON object breaks the text form; empty when it
// keeps it. Only the first break is named.
std::string CheckBodyLayout(std::string_view body);

}  // namespace hlx_tools

#endif
