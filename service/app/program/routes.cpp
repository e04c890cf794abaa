#include "routes.h"

namespace hlx_service {

namespace {

bool IsParameter(std::string_view segment) {
    return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

// Whether path has the entry's segments, a parameter standing for any one
// that is not empty (kept in `id`). Both start with '/'; each '/' begins a
// segment.
bool Matches(std::string_view entry, std::string_view path, std::string& id) {
    if (path.empty() || path.front() != '/' || entry.size() == 0) {
        return false;
    }
    while (!entry.empty() && !path.empty()) {
        entry.remove_prefix(1);  // the '/' that begins the segment
        path.remove_prefix(1);
        const std::string_view want = entry.substr(0, entry.find('/'));
        const std::string_view got = path.substr(0, path.find('/'));
        if (IsParameter(want)) {
            if (got.empty()) {
                return false;
            }
            id = std::string(got);
        } else if (want != got) {
            return false;
        }
        entry.remove_prefix(want.size());
        path.remove_prefix(got.size());
    }
    return entry.empty() && path.empty();
}

}  // namespace

bool Route::Allows(std::string_view method) const {
    for (std::string_view rest = allow; !rest.empty();) {
        const std::size_t comma = rest.find(", ");
        if (rest.substr(0, comma) == method) {
            return true;
        }
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 2);
    }
    return false;
}

std::optional<RoutedPath> RouteOf(std::string_view path) {
    for (const Route& route : kRoutes) {
        std::string id;
        if (Matches(route.path, path, id)) {
            return RoutedPath{&route, std::move(id)};
        }
    }
    return std::nullopt;
}

}  // namespace hlx_service
