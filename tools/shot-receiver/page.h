// The receiver's live page: one self-contained HTML document (styles, script
// and charts inline, nothing loaded from elsewhere), built from page.html.
#ifndef HLX_TOOLS_PAGE_H
#define HLX_TOOLS_PAGE_H

#include <string_view>

namespace hlx_tools {

std::string_view PageHtml();

}  // namespace hlx_tools

#endif
