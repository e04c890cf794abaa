// The service behind the network front: routes each request to the post of
// a shot, the read API, the health and metrics answers or the page.
#ifndef HLX_SERVICE_SERVICE_APP_H
#define HLX_SERVICE_SERVICE_APP_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "front_counters.h"
#include "http_exchange.h"
#include "query_string.h"
#include "read_access.h"
#include "routes.h"
#include "shot_intake.h"
#include "shot_store.h"
#include "work_threads.h"

namespace hlx_service {

// Reads of the store run on threads of their own, never the front's: at
// most `threads` at once and `queued` more waiting; past that a read is
// answered 503 with Retry-After.
struct ReadSettings {
    unsigned threads = 2;
    std::size_t queued = 128;
};

class ServiceApp : public RequestHandler {
  public:
    // access: who may read, or null when anyone may.
    ServiceApp(ShotStore& store, const FrontCounters& counters, ShotIntake& intake,
               ReadAccess* access = nullptr, ReadSettings reads = {});

    void Handle(HttpRequest request, AnswerSender answer) override;
    void Refused(const FrontRefusal& refusal) override;

  private:
    // A read its reader may make: answered here when it needs no read of
    // the store or has not changed (304), else queued for a read thread.
    void Serve(const RequestTarget& target, const RoutedPath& routed,
               const std::string& if_none_match, const AnswerSender& answer);
    // The entity tag of a store read's answer; none when the store cannot
    // tell a change without reading.
    std::optional<std::string> Tag(const RequestTarget& target, const Route& route) const;
    HttpAnswer Read(const RequestTarget& target, const RoutedPath& routed);

    ShotStore& store_;
    const FrontCounters& counters_;
    ShotIntake& intake_;
    ReadAccess* const access_;
    const std::string policy_;   // Content-Security-Policy of every answer but a post's
    const std::uint64_t epoch_;  // this process's, in every tag
    std::atomic<std::uint64_t> refused_reads_{0};
    WorkThreads reads_;  // last: its tasks use the rest
};

}  // namespace hlx_service

#endif
