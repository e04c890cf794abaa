#include "served_paths.h"

namespace hlx_service {

namespace {

bool IsParameter(std::string_view segment) {
    return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

// Whether path has the entry's segments, a parameter standing for any one
// that is not empty. Both start with '/'; each '/' begins a segment.
bool Matches(std::string_view entry, std::string_view path) {
    if (path.empty() || path.front() != '/' || entry.size() == 0) {
        return false;
    }
    while (!entry.empty() && !path.empty()) {
        entry.remove_prefix(1);  // the '/' that begins the segment
        path.remove_prefix(1);
        const std::string_view want = entry.substr(0, entry.find('/'));
        const std::string_view got = path.substr(0, path.find('/'));
        if (IsParameter(want) ? got.empty() : want != got) {
            return false;
        }
        entry.remove_prefix(want.size());
        path.remove_prefix(got.size());
    }
    return entry.empty() && path.empty();
}

}  // namespace

std::optional<std::string_view> ServedPathOf(std::string_view path) {
    for (const std::string_view entry : kServedPaths) {
        if (Matches(entry, path)) {
            return entry;
        }
    }
    return std::nullopt;
}

}  // namespace hlx_service
