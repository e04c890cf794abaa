#include "listener_role.h"

#include "query_string.h"
#include "read_api.h"
#include "shot_intake.h"

namespace hlx_service {

void RoleFilter::Handle(HttpRequest request, AnswerSender answer) {
    const std::string path = SplitTarget(request.target).path;
    const bool serves =
        path == "/healthz" || (path == kShotPath) == (role_ == ListenerRole::kPosts);
    if (!serves) {
        answer(PlainAnswer(404, "not found"));
        return;
    }
    inner_.Handle(std::move(request), std::move(answer));
}

}  // namespace hlx_service
