// The query of a request target, split into names and values and
// percent-decoded; "+" is a space, as HTML forms and URLSearchParams write
// it. A bad escape or a name given twice makes the whole query malformed.
#ifndef HLX_SERVICE_QUERY_STRING_H
#define HLX_SERVICE_QUERY_STRING_H

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace hlx_service {

struct RequestTarget {
    std::string path;                          // as sent, before any "?"
    std::map<std::string, std::string> query;  // decoded name -> decoded value
    std::string error;                         // why the query is malformed; empty when not
};

RequestTarget SplitTarget(std::string_view target);

// The text with %XX escapes decoded and "+" read as a space; nothing when an
// escape is not "%" and two hex digits.
std::optional<std::string> PercentDecoded(std::string_view text);

}  // namespace hlx_service

#endif
