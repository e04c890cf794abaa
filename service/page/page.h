// The service's live page: one self-contained HTML document (styles, script
// and charts inline, nothing loaded from elsewhere), built from page.html.
#ifndef HLX_SERVICE_PAGE_H
#define HLX_SERVICE_PAGE_H

#include <string_view>

namespace hlx_service {

std::string_view PageHtml();

}  // namespace hlx_service

#endif
