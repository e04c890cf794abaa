// The head of a request as its bytes came, for what Beast's parser does not
// tell: which line it stopped at, and the fields' values as sent.
#ifndef HLX_SERVICE_RAW_HEAD_H
#define HLX_SERVICE_RAW_HEAD_H

#include <string_view>
#include <vector>

namespace hlx_service {

// The lines of the head without their CRLF, up to the empty line that ends
// it (or up to what has come).
std::vector<std::string_view> HeadLines(std::string_view raw);

// Whether a line of the head ends in a line feed without a carriage return
// before it; the body after the head is not looked at.
bool HasBareLineFeed(std::string_view raw);

// The name of a header line (before its colon) and its value without the
// white space around it; the name is empty when the line has no colon.
std::string_view FieldName(std::string_view line);
std::string_view FieldValue(std::string_view line);

// The values of every field of that name (compared without case), in order;
// the request line is skipped.
std::vector<std::string_view> FieldValues(const std::vector<std::string_view>& lines,
                                          std::string_view name);

}  // namespace hlx_service

#endif
