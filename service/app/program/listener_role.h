// What one listener serves, when bays post on one and staff read on another:
// a request for a path of the other listener is answered 404, as if the
// path were not there.
#ifndef HLX_SERVICE_LISTENER_ROLE_H
#define HLX_SERVICE_LISTENER_ROLE_H

#include "http_exchange.h"

namespace hlx_service {

enum class ListenerRole {
    kPosts,  // the post of a shot and /healthz
    kReads,  // the page, the API, /metrics and /healthz
};

class RoleFilter : public RequestHandler {
  public:
    RoleFilter(RequestHandler& inner, ListenerRole role) : inner_(inner), role_(role) {}

    void Handle(HttpRequest request, AnswerSender answer) override;
    void Refused(const FrontRefusal& refusal) override { inner_.Refused(refusal); }

  private:
    RequestHandler& inner_;
    const ListenerRole role_;
};

}  // namespace hlx_service

#endif
