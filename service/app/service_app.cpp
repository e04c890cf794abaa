#include "service_app.h"

#include <optional>
#include <string_view>

#include "openapi.h"
#include "page.h"
#include "printable.h"
#include "query_string.h"
#include "read_api.h"
#include "security_fields.h"
#include "served_paths.h"

namespace hlx_service {

namespace {

HttpAnswer NotAllowed(const char* allow) {
    HttpAnswer answer = PlainAnswer(405, "method not allowed");
    answer.fields.emplace_back("Allow", allow);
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

constexpr std::string_view kShotsPrefix = "/api/shots/";
constexpr std::string_view kTrajectorySuffix = "/trajectory";

// The id text of a path /api/shots/{id}/trajectory, none for another path.
std::optional<std::string_view> TrajectoryId(std::string_view path) {
    if (path.size() < kShotsPrefix.size() + kTrajectorySuffix.size() ||
        path.substr(0, kShotsPrefix.size()) != kShotsPrefix ||
        path.substr(path.size() - kTrajectorySuffix.size()) != kTrajectorySuffix) {
        return std::nullopt;
    }
    return path.substr(kShotsPrefix.size(),
                       path.size() - kShotsPrefix.size() - kTrajectorySuffix.size());
}

constexpr std::string_view kRejectionPrefix = "/api/rejections/";

bool IsRejectionPath(const std::string& path) {
    return path.size() > kRejectionPrefix.size() && path.rfind(kRejectionPrefix, 0) == 0;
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

}  // namespace

ServiceApp::ServiceApp(ShotStore& store, const FrontCounters& counters, ShotIntake& intake,
                       ReadAccess* access)
    : store_(store),
      counters_(counters),
      intake_(intake),
      access_(access),
      policy_(PagePolicy(PageHtml())) {}

void ServiceApp::Handle(HttpRequest request, AnswerSender answer) {
    if (!IsHttpMethod(request.method)) {
        answer(PlainAnswer(501, "the method " + request.method + " is not known here"));
        return;
    }
    const RequestTarget target = SplitTarget(request.target);
    if (target.path == kShotPath) {
        if (request.method != "POST") {
            answer(NotAllowed("POST"));
            return;
        }
        intake_.Post(request, answer);
        return;
    }
    const AnswerSender guarded = [this, answer = std::move(answer)](HttpAnswer read) {
        AddSecurityFields(read, policy_);
        answer(std::move(read));
    };
    if (!ServedPathOf(target.path)) {
        guarded(PlainAnswer(404, "not found"));
        return;
    }
    // The front sends a HEAD request's answer without its body.
    if (request.method != "GET" && request.method != "HEAD") {
        guarded(NotAllowed("GET, HEAD"));
        return;
    }
    if (access_ != nullptr && target.path != "/healthz") {
        access_->Check(request, guarded, [this, target, guarded] {
            guarded(Read(target.path, target.error, target.query));
        });
        return;
    }
    guarded(Read(target.path, target.error, target.query));
}

HttpAnswer ServiceApp::Read(const std::string& path, const std::string& query_error,
                            const std::map<std::string, std::string>& parameters) {
    // The page, the description, health and metrics take no parameters and
    // ignore any, as a browser or a monitor may add its own.
    if (path == "/") {
        return Document("text/html; charset=utf-8", PageHtml(), "no-store");
    }
    if (path == "/api/openapi.json") {
        // Changes only with the program: kept, but checked again.
        return Document("application/json; charset=utf-8", OpenApiJson(), "no-cache");
    }
    if (path == "/healthz") {
        return HealthAnswer(store_);
    }
    if (path == "/metrics") {
        return MetricsAnswer(store_, counters_);
    }
    if (!query_error.empty()) {
        return PlainAnswer(400, query_error);
    }
    if (const std::optional<std::string_view> id = TrajectoryId(path)) {
        if (!parameters.empty()) {
            return PlainAnswer(400,
                               "unknown parameter " + hlx_tools::Quoted(parameters.begin()->first));
        }
        return TrajectoryAnswer(store_, *id, intake_.conditions());
    }
    if (IsRejectionPath(path)) {
        if (!parameters.empty()) {
            return PlainAnswer(400,
                               "unknown parameter " + hlx_tools::Quoted(parameters.begin()->first));
        }
        return RejectionAnswer(store_, path.substr(kRejectionPrefix.size()));
    }
    if (path == "/api/shots") {
        return ShotsAnswer(store_, parameters);
    }
    if (path == "/api/shots.csv") {
        return ShotsCsvAnswer(store_, parameters);
    }
    if (path == "/api/bays") {
        return BaysAnswer(store_, parameters, intake_.bays().Order());
    }
    if (path == "/api/sessions") {
        return SessionsAnswer(store_, parameters);
    }
    return RejectionsAnswer(store_, parameters);
}

void ServiceApp::Refused(const FrontRefusal& refusal) {
    intake_.KeepFrontRefusal(refusal);
}

}  // namespace hlx_service
