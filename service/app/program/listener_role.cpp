#include "listener_role.h"

#include <optional>

#include "query_string.h"
#include "read_api.h"
#include "routes.h"

namespace hlx_service {

namespace {

// A path no route matches is the reads listener's to answer 404, as the
// router answers it.
bool Serves(ListenerRole role, const std::optional<RoutedPath>& routed) {
    if (!routed) {
        return role == ListenerRole::kReads;
    }
    switch (routed->route->serves) {
        case RouteFor::kBays:
            return role == ListenerRole::kPosts;
        case RouteFor::kStaff:
            return role == ListenerRole::kReads;
        case RouteFor::kAnyone:
            return true;
    }
    return false;
}

}  // namespace

void RoleFilter::Handle(HttpRequest request, AnswerSender answer) {
    if (!Serves(role_, RouteOf(SplitTarget(request.target).path))) {
        answer(PlainAnswer(404, "not found"));
        return;
    }
    inner_.Handle(std::move(request), std::move(answer));
}

}  // namespace hlx_service
