// Value texts of the shot message, independent of the process locale.
#ifndef HLX_SHOT_JSON_TEXT_H
#define HLX_SHOT_JSON_TEXT_H

#include <cstdint>

#include "base/byte_string.h"

namespace HLX {

// Appends `value` with the JSON string escapes: '"' and '\' get a backslash,
// bytes below 0x20 become \b \f \n \r \t or \u00XX. Bytes that form valid
// UTF-8 are copied; every other byte (a text in the host's code page) is
// written as \u00XX, so the result is always valid JSON and each byte can be
// told from it.
void AppendJsonEscaped(ByteString& out, const ByteString& value);

// The text of C's "%f" in the classic locale: "-" when negative, the integer
// digits, "." and six rounded decimals; "inf", "-inf", "nan" or "-nan" for a
// value that is not finite.
ByteString FormatReal(double value);

// Unsigned decimal digits, no leading zeros.
ByteString FormatUnsigned(std::uint32_t value);

}  // namespace HLX

#endif
