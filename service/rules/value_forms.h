// The forms that value texts of a shot message take.
#ifndef HLX_TOOLS_VALUE_FORMS_H
#define HLX_TOOLS_VALUE_FORMS_H

#include <string_view>

namespace hlx_tools {

// "%f" text in the classic locale: an optional "-", integer digits without
// leading zeros, ".", exactly six digits; or the text of an infinity or NaN.
bool IsRealText(std::string_view text);

// Unsigned decimal digits without leading zeros, 0 to 254.
bool IsAlgorithmText(std::string_view text);

// Four unsigned 32-bit decimal numbers without leading zeros, joined by ".".
bool IsVersionText(std::string_view text);

}  // namespace hlx_tools

#endif
