// Strict reader of a shot message body, for tests: accepts exactly "{", the
// members "key":"value" separated by ",\n", and "}", where key and value are
// JSON strings. Anything else (other whitespace, a raw control byte, a bad
// escape) is rejected, so an accepted body is valid JSON of that layout.
#ifndef HLX_TESTS_SHOT_SHOT_BODY_PARSER_H
#define HLX_TESTS_SHOT_SHOT_BODY_PARSER_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hlx_test {

using Members = std::vector<std::pair<std::string, std::string>>;

// Members in body order, with escapes decoded; nullopt when the body breaks
// the layout or the JSON string rules, or is not UTF-8 (RFC 3629). A \u00XX
// escape decodes to the byte XX, which is how the message writes a byte that
// is not part of valid UTF-8; \u escapes above 0xFF are rejected: the
// message never writes them.
std::optional<Members> ParseShotBody(const std::string& body);

// The value of `key`, or nullopt when the member is absent.
std::optional<std::string> Find(const Members& members, const std::string& key);

}  // namespace hlx_test

#endif
