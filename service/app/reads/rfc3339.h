// Times as the API writes and reads them: RFC 3339.
#ifndef HLX_SERVICE_RFC3339_H
#define HLX_SERVICE_RFC3339_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hlx_service {

// UTC with milliseconds: "2026-12-13T05:35:02.123Z".
std::string Rfc3339(std::int64_t ms_since_epoch);

// "YYYY-MM-DDTHH:MM:SS", optional fraction (cut to milliseconds), then "Z"
// or an offset "+HH:MM" / "-HH:MM"; "t" and "z" in lower case too. A space
// stands for the "+" of an offset, since a "+" left unescaped in a URL
// reaches the service as a space. Nothing when the text is not such a time
// or names a date that does not exist; leap seconds are not taken.
std::optional<std::int64_t> ParseRfc3339(std::string_view text);

}  // namespace hlx_service

#endif
