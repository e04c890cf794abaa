/*
 * Builds the HTTP answer for each read endpoint. Each one parses its parameters first and answers
 * 400 with the parser's reason. It then runs the store read inside Reading, which turns a
 * StoreReadError into a 503 and logs the store's text to stderr. Answers built by Fresh carry
 * Cache-Control: no-store. The CSV export and the rejections list are streamed: the stream closure
 * holds a shared pointer to its producer, which lives as long as the closure. Reading wraps only
 * the call that builds an answer, not the later calls of its stream.
 */
#include "read_api.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

#include "api_json.h"
#include "bay_order.h"
#include "metrics_text.h"
#include "printable.h"
#include "read_parameters.h"
#include "shot_flight.h"
#include "shots_csv.h"

namespace hlx_service {

namespace {

constexpr char kJsonType[] = "application/json; charset=utf-8";

// The store's own text (a database server's host, address, port and user)
// is for the operator's log, never for a client.
HttpAnswer Unreadable(const StoreReadError& error) {
    std::fprintf(stderr, "shot-service: a read failed: %s\n",
                 hlx_tools::Escaped(error.what()).c_str());
    HttpAnswer answer = PlainAnswer(503, "the shot store cannot be read now; try again");
    answer.fields.emplace_back("Retry-After", "1");
    return answer;
}

HttpAnswer Fresh(int status, const char* type, std::string body) {
    HttpAnswer answer;
    answer.status = status;
    answer.content_type = type;
    answer.body = std::move(body);
    answer.fields.emplace_back("Cache-Control", "no-store");
    return answer;
}

// Runs a read, answering 503 when the store fails.
template <typename Read>
HttpAnswer Reading(Read read) {
    try {
        // Only StoreReadError is caught; any other exception passes to the caller.
        return read();
    } catch (const StoreReadError& error) {
        return Unreadable(error);
    }
}

}  // namespace

HttpAnswer PlainAnswer(int status, std::string text) {
    HttpAnswer answer;
    answer.status = status;
    answer.content_type = "text/plain; charset=utf-8";
    answer.body = std::move(text) + "\n";
    return answer;
}

HttpAnswer ShotsAnswer(ShotStore& store, const Parameters& parameters) {
    const ParsedShotQuery parsed = ParseShotQuery(parameters);
    if (!parsed.error.empty()) {
        return PlainAnswer(400, parsed.error);
    }
    // The lambda captures by reference, which holds because Reading runs it at once, while parsed
    // and store still exist.
    return Reading([&] { return Fresh(200, kJsonType, ShotPageJson(store.Shots(parsed.query))); });
}

HttpAnswer ShotsCsvAnswer(ShotStore& store, const Parameters& parameters) {
    ParsedShotQuery parsed = ParseShotQuery(parameters);
    if (!parsed.error.empty()) {
        return PlainAnswer(400, parsed.error);
    }
    // Without a limit the export holds every shot that matches.
    std::optional<int> rows;
    // Whether limit was given is checked in the raw parameters, because parsed.query.limit holds
    // kDefaultLimit when it was not.
    if (parameters.count("limit") != 0) {
        rows = parsed.query.limit;
    }
    return Reading([&] {
        // parsed.query is moved into the export, which is why parsed is not const here.
        auto csv = std::make_shared<CsvExport>(store, std::move(parsed.query), rows);
        HttpAnswer answer = Fresh(200, "text/csv; charset=utf-8; header=present", {});
        answer.fields.emplace_back("Content-Disposition", "attachment; filename=\"shots.csv\"");
        answer.stream = [csv] { return csv->Next(); };
        return answer;
    });
}

HttpAnswer TrajectoryAnswer(ShotStore& store, std::string_view id_text,
                            const FlightConditions& conditions) {
    std::int64_t id = 0;
    const char* const end = id_text.data() + id_text.size();
    const auto [stop, error] = std::from_chars(id_text.data(), end, id);
    // from_chars accepts a leading '-', so the first character must be a digit. The id must stay
    // below INT64_MAX because the query asks below id + 1. Example: "42" and "042" pass, while
    // "-1", " 42" and "42x" give 404.
    if (id_text.empty() || id_text.front() < '0' || id_text.front() > '9' || error != std::errc() ||
        stop != end || id < 1 || id == std::numeric_limits<std::int64_t>::max()) {
        return PlainAnswer(404, "not found");
    }
    return Reading([&] {
        // The shot with this id, repeats too: the newest below id + 1.
        ShotQuery query;
        // before_id bounds from above and limit is 1, so the page holds the newest shot with an id
        // of at most id. If that shot's id differs, no shot has this id.
        query.before_id = id + 1;
        query.limit = 1;
        query.repeats = true;
        const ShotPage page = store.Shots(query);
        if (page.shots.empty() || page.shots.front().id != id) {
            return PlainAnswer(404, "no shot " + std::to_string(id));
        }
        const StoredShot& shot = page.shots.front();
        // The path is not stored: it is drawn again from the launch.
        const std::optional<Launch> launch = LaunchFrom(LaunchOfStored(shot));
        const std::optional<BallFlight> flight =
            shot.flight && launch ? ComputeFlight(*launch, conditions) : std::nullopt;
        if (!flight) {
            return PlainAnswer(404, "shot " + std::to_string(id) + " has no flight");
        }
        return Fresh(200, kJsonType, TrajectoryJson(id, *flight));
    });
}

HttpAnswer BaysAnswer(ShotStore& store, const Parameters& parameters,
                      const std::vector<std::string>& file_order) {
    const ParsedBayQuery parsed = ParseBayQuery(parameters);
    if (!parsed.error.empty()) {
        return PlainAnswer(400, parsed.error);
    }
    return Reading([&] {
        return Fresh(200, kJsonType,
                     BaysJson(ArrangeBays(store.Bays(parsed.query), file_order, parsed.query.bay)));
    });
}

HttpAnswer SessionsAnswer(ShotStore& store, const Parameters& parameters) {
    const ParsedSessionQuery parsed = ParseSessionQuery(parameters);
    if (!parsed.error.empty()) {
        return PlainAnswer(400, parsed.error);
    }
    return Reading(
        [&] { return Fresh(200, kJsonType, SessionsJson(store.Sessions(parsed.query))); });
}

HttpAnswer RejectionsAnswer(ShotStore& store, const Parameters& parameters) {
    const ParsedLimit parsed = ParseLimitOnly(parameters);
    if (!parsed.error.empty()) {
        return PlainAnswer(400, parsed.error);
    }
    return Reading([&] {
        // The store gets the asked limit; the pieces object separately caps the answer at
        // kRejectionsAnswerBytes.
        auto pieces = std::make_shared<RejectionsJsonPieces>(store.Rejections(parsed.limit));
        HttpAnswer answer = Fresh(200, kJsonType, {});
        answer.stream = [pieces] { return pieces->Next(); };
        return answer;
    });
}

HttpAnswer RejectionAnswer(ShotStore& store, const std::string& id_text) {
    std::int64_t id = 0;
    const char* const end = id_text.data() + id_text.size();
    const auto [stop, error] = std::from_chars(id_text.data(), end, id);
    const std::string none = "no refusal " + hlx_tools::Quoted(id_text);
    // A leading '-' parses but is refused by id < 1. The id is passed to the store as it is, with
    // no + 1, so INT64_MAX needs no guard.
    if (id_text.empty() || error != std::errc() || stop != end || id < 1) {
        return PlainAnswer(404, none);
    }
    return Reading([&] {
        const std::optional<Rejection> rejection = store.RejectionById(id);
        return rejection ? Fresh(200, kJsonType, RejectionJson(*rejection))
                         : PlainAnswer(404, none);
    });
}

HttpAnswer HealthAnswer(ShotStore& store) {
    // The result of Healthy picks the status. This answer is not built inside Reading, so a 503
    // here carries no Retry-After.
    HttpAnswer answer = store.Healthy() ? PlainAnswer(200, "ok")
                                        : PlainAnswer(503, "the shot store does not answer");
    answer.fields.emplace_back("Cache-Control", "no-store");
    return answer;
}

HttpAnswer MetricsAnswer(const ShotStore& store, const FrontCounters& counters,
                         const ReadFigures& reads) {
    // Metrics take no parameters; the store's Stats are read directly, without Reading.
    return Fresh(200, kMetricsContentType, MetricsText(counters, store.Stats(), reads));
}

}  // namespace hlx_service
