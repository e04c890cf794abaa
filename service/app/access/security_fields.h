// The fields that keep a browser from misusing the page and the API's
// answers: no framing, no type sniffing, no referrer, and a policy that runs
// only the page's own inline scripts and loads nothing from elsewhere.
#ifndef HLX_SERVICE_SECURITY_FIELDS_H
#define HLX_SERVICE_SECURITY_FIELDS_H

#include <string>
#include <string_view>

#include "http_exchange.h"

namespace hlx_service {

// A Content-Security-Policy that allows the scripts inline in the page by
// their SHA-256 digests, so that no other script runs there.
std::string PagePolicy(std::string_view page_html);

void AddSecurityFields(HttpAnswer& answer, const std::string& policy);

}  // namespace hlx_service

#endif
