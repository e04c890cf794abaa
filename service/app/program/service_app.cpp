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

// The page, the description, health and metrics are answered from memory (health by a
// trivial query); every other read reads the store.
bool ReadsStore(const std::string& path) {
    return path != "/" && path != "/api/openapi.json" && path != "/healthz" && path != "/metrics";
}

// As the 200 would have said it, without its body.
HttpAnswer NotModified(const std::string& path, const std::string& tag) {
    HttpAnswer answer;
    answer.status = 304;
    answer.fields.emplace_back("ETag", tag);
    answer.fields.emplace_back("Cache-Control", "no-store");
    if (path != "/api/shots.csv") {
        answer.fields.emplace_back("Vary", "Accept-Encoding");  // the JSON answers are coded
    }
    return answer;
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
        access_->Check(request, guarded,
                       [this, target, if_none_match = std::move(request.if_none_match), guarded] {
                           Serve(target, if_none_match, guarded);
                       });
        return;
    }
    Serve(target, request.if_none_match, guarded);
}

void ServiceApp::Serve(const RequestTarget& target, const std::string& if_none_match,
                       const AnswerSender& answer) {
    if (!ReadsStore(target.path)) {
        answer(Read(target.path, target.error, target.query));
        return;
    }
    // Taken before the read: the answer shows at least what the tag says,
    // so a tag never stands for less than its answer held.
    std::optional<std::string> tag = Tag(target);
    const TagMatch match =
        tag && !if_none_match.empty() ? MatchTag(if_none_match, *tag) : TagMatch::kNone;
    if (match == TagMatch::kTag) {
        answer(NotModified(target.path, *tag));
        return;
    }
    const bool queued = reads_.TryRun([this, target, tag = std::move(tag), match, answer] {
        HttpAnswer read;
        try {
            read = Read(target.path, target.error, target.query);
        } catch (const std::exception& error) {
            // Not left unanswered: the connection would wait for ever.
            std::fprintf(stderr, "shot-service: a read failed: %s\n", error.what());
            read = PlainAnswer(500, "the read failed");
        }
        if (tag && read.status == 200) {
            if (match == TagMatch::kAny) {
                answer(NotModified(target.path, *tag));  // "*", and the target is there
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

std::optional<std::string> ServiceApp::Tag(const RequestTarget& target) const {
    const std::optional<std::uint64_t> mark = store_.ChangeMark();
    if (!mark || !target.error.empty()) {
        return std::nullopt;
    }
    // The bays answer lists the bays file's bays first, in its order.
    std::optional<std::vector<std::string>> order;
    if (target.path == "/api/bays") {
        order = intake_.bays().Order();
    }
    return ReadTag({epoch_, *mark, target.path, &target.query, order ? &*order : nullptr});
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
        return MetricsAnswer(store_, counters_,
                             {refused_reads_.load(std::memory_order_relaxed), reads_.Queued()});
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
