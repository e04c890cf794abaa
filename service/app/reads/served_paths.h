// Every path the service answers, written as its API description writes
// them: a `{name}` stands for one path segment. The router looks paths up
// here, so this table is what the service serves.
#ifndef HLX_SERVICE_SERVED_PATHS_H
#define HLX_SERVICE_SERVED_PATHS_H

#include <array>
#include <optional>
#include <string_view>

namespace hlx_service {

inline constexpr std::array<std::string_view, 12> kServedPaths = {
    "/api/shot/sdkshot", "/",
    "/api/openapi.json", "/api/shots",
    "/api/shots.csv",    "/api/shots/{id}/trajectory",
    "/api/bays",         "/api/sessions",
    "/api/rejections",   "/api/rejections/{id}",
    "/healthz",          "/metrics",
};

// The entry of kServedPaths that path matches, none when none does.
std::optional<std::string_view> ServedPathOf(std::string_view path);

}  // namespace hlx_service

#endif
