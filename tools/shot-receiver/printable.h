// Text taken from a request, made safe to print on one line of a terminal.
#ifndef HLX_TOOLS_PRINTABLE_H
#define HLX_TOOLS_PRINTABLE_H

#include <cstddef>
#include <string>
#include <string_view>

namespace hlx_tools {

// Control bytes become \xNN, quotation marks and backslashes get a backslash;
// text longer than max_bytes is cut and ends in "...".
std::string Printable(std::string_view text, std::size_t max_bytes = 64);

// The text in quotation marks, made printable.
std::string Quoted(std::string_view text);

}  // namespace hlx_tools

#endif
