// The OpenAPI description of the service (service/openapi.json), compiled in
// and served at /api/openapi.json.
#ifndef HLX_SERVICE_OPENAPI_H
#define HLX_SERVICE_OPENAPI_H

#include <string_view>

namespace hlx_service {

std::string_view OpenApiJson();

}  // namespace hlx_service

#endif
