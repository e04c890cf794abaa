#include "service_app.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "openapi.h"
#include "page.h"
#include "printable.h"
#include "query_string.h"
#include "read_api.h"
#include "read_tag.h"
#include "routes.h"
#include "security_fields.h"

namespace hlx_service {

namespace {

HttpAnswer NotAllowed(const Route& route) {
    HttpAnswer answer = PlainAnswer(405, "method not allowed");
    answer.fields.emplace_back("Allow", std::string(route.allow));
    return answer;
}

// A document compiled into the program: the page, or the API's description.
HttpAnswer Document(const char* type, std::string_view body, const char* cache) {
    HttpAnswer answer;
    answer.content_type = type;
    answer.body = std::string(body);
    answer.fields.emplace_back("Cache-Control", cache);
    return answer;
}

// The methods HTTP defines. Any other this service does not know, on any
// path: 501 rather than a 405 that would list what the path allows.
bool IsHttpMethod(const std::string& method) {
    for (const char* known :
         {"GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH"}) {
        if (method == known) {
            return true;
        }
    }
    return false;
}

// As the 200 would have said it, without its body.
HttpAnswer NotModified(const Route& route, const std::string& tag) {
    HttpAnswer answer;
    answer.status = 304;
    answer.fields.emplace_back("ETag", tag);
    answer.fields.emplace_back("Cache-Control", "no-store");
    if (route.answer != RouteAnswer::kShotsCsv) {
        answer.fields.emplace_back("Vary", "Accept-Encoding");  // the JSON answers are coded
    }
    return answer;
}

// The 400 of a route that takes no parameters, given some.
HttpAnswer UnknownParameter(const Parameters& parameters) {
    return PlainAnswer(400, "unknown parameter " + hlx_tools::Quoted(parameters.begin()->first));
}

HttpAnswer ReadsBusy() {
    HttpAnswer answer = PlainAnswer(503, "too many reads are waiting; try again");
    answer.fields.emplace_back("Retry-After", "1");
    return answer;
}

std::uint64_t StartNs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

ServiceApp::ServiceApp(ShotStore& store, const FrontCounters& counters, ShotIntake& intake,
                       ReadAccess* access, ReadSettings reads)
    : store_(store),
      counters_(counters),
      intake_(intake),
      access_(access),
      policy_(PagePolicy(PageHtml())),
      epoch_(StartNs()),
      reads_(reads.threads, reads.queued) {}

void ServiceApp::Handle(HttpRequest request, AnswerSender answer) {
    if (!IsHttpMethod(request.method)) {
        answer(PlainAnswer(501, "the method " + request.method + " is not known here"));
        return;
    }
    const RequestTarget target = SplitTarget(request.target);
    std::optional<RoutedPath> routed = RouteOf(target.path);
    if (routed && routed->route->answer == RouteAnswer::kPost) {
        if (!routed->route->Allows(request.method)) {
            answer(NotAllowed(*routed->route));
            return;
        }
        intake_.Post(request, answer);
        return;
    }
    const AnswerSender guarded = [this, answer = std::move(answer)](HttpAnswer read) {
        AddSecurityFields(read, policy_);
        answer(std::move(read));
    };
    if (!routed) {
        guarded(PlainAnswer(404, "not found"));
        return;
    }
    // The front sends a HEAD request's answer without its body.
    if (!routed->route->Allows(request.method)) {
        guarded(NotAllowed(*routed->route));
        return;
    }
    if (access_ != nullptr && routed->route->serves == RouteFor::kStaff) {
        access_->Check(request, guarded,
                       [this, target, routed = std::move(*routed),
                        if_none_match = std::move(request.if_none_match),
                        guarded] { Serve(target, routed, if_none_match, guarded); });
        return;
    }
    Serve(target, *routed, request.if_none_match, guarded);
}

void ServiceApp::Serve(const RequestTarget& target, const RoutedPath& routed,
                       const std::string& if_none_match, const AnswerSender& answer) {
    const Route& route = *routed.route;
    if (route.reads == RouteReads::kNoShot) {
        answer(Read(target, routed));
        return;
    }
    // Taken before the read: the answer shows at least what the tag says,
    // so a tag never stands for less than its answer held.
    std::optional<std::string> tag = Tag(target, route);
    const TagMatch match =
        tag && !if_none_match.empty() ? MatchTag(if_none_match, *tag) : TagMatch::kNone;
    if (match == TagMatch::kTag) {
        answer(NotModified(route, *tag));
        return;
    }
    const bool queued = reads_.TryRun([this, target, routed, tag = std::move(tag), match, answer] {
        HttpAnswer read;
        try {
            read = Read(target, routed);
        } catch (const std::exception& error) {
            // Not left unanswered: the connection would wait for ever.
            std::fprintf(stderr, "shot-service: a read failed: %s\n", error.what());
            read = PlainAnswer(500, "the read failed");
        }
        if (tag && read.status == 200) {
            if (match == TagMatch::kAny) {
                answer(NotModified(*routed.route, *tag));  // "*", and the target is there
                return;
            }
            read.fields.emplace_back("ETag", *tag);
        }
        if (read.stream) {
            // A CSV's later pages are read from the store too: here, not on
            // the connection's thread.
            read.stream_runner = [this](std::function<void()> piece) {
                reads_.Run(std::move(piece));
            };
        }
        answer(std::move(read));
    });
    if (!queued) {
        refused_reads_.fetch_add(1, std::memory_order_relaxed);
        answer(ReadsBusy());
    }
}

std::optional<std::string> ServiceApp::Tag(const RequestTarget& target, const Route& route) const {
    const std::optional<std::uint64_t> mark = store_.ChangeMark();
    if (!mark || !target.error.empty()) {
        return std::nullopt;
    }
    // The bays answer lists the bays file's bays first, in its order.
    std::optional<std::vector<std::string>> order;
    if (route.answer == RouteAnswer::kBays) {
        order = intake_.bays().Order();
    }
    return ReadTag({epoch_, *mark, target.path, &target.query, order ? &*order : nullptr});
}

HttpAnswer ServiceApp::Read(const RequestTarget& target, const RoutedPath& routed) {
    // The page, the description, health and metrics take no parameters and
    // ignore any, as a browser or a monitor may add its own.
    switch (routed.route->answer) {
        case RouteAnswer::kPage:
            return Document("text/html; charset=utf-8", PageHtml(), "no-store");
        case RouteAnswer::kDescription:
            // Changes only with the program: kept, but checked again.
            return Document("application/json; charset=utf-8", OpenApiJson(), "no-cache");
        case RouteAnswer::kHealth:
            return HealthAnswer(store_);
        case RouteAnswer::kMetrics:
            return MetricsAnswer(store_, counters_,
                                 {refused_reads_.load(std::memory_order_relaxed), reads_.Queued()});
        default:
            break;
    }
    if (!target.error.empty()) {
        return PlainAnswer(400, target.error);
    }
    const Parameters& parameters = target.query;
    switch (routed.route->answer) {
        case RouteAnswer::kTrajectory:
            if (!parameters.empty()) {
                return UnknownParameter(parameters);
            }
            return TrajectoryAnswer(store_, routed.id, intake_.conditions());
        case RouteAnswer::kRejection:
            if (!parameters.empty()) {
                return UnknownParameter(parameters);
            }
            return RejectionAnswer(store_, routed.id);
        case RouteAnswer::kShots:
            return ShotsAnswer(store_, parameters);
        case RouteAnswer::kShotsCsv:
            return ShotsCsvAnswer(store_, parameters);
        case RouteAnswer::kBays:
            return BaysAnswer(store_, parameters, intake_.bays().Order());
        case RouteAnswer::kSessions:
            return SessionsAnswer(store_, parameters);
        case RouteAnswer::kRejections:
            return RejectionsAnswer(store_, parameters);
        default:
            return PlainAnswer(404, "not found");  // the post is the intake's
    }
}

void ServiceApp::Refused(const FrontRefusal& refusal) {
    intake_.KeepFrontRefusal(refusal);
}

}  // namespace hlx_service
