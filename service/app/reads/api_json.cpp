#include "api_json.h"

#include <cmath>

#include <nlohmann/json.hpp>
#include <string_view>

#include "rfc3339.h"
#include "shot_flight.h"

namespace hlx_service {

namespace {

using Json = nlohmann::ordered_json;

Json Optional(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json Optional(const std::optional<std::int64_t>& number) {
    return number ? Json(*number) : Json(nullptr);
}

Json Time(bool known, std::int64_t ms) {
    return known ? Json(Rfc3339(ms)) : Json(nullptr);
}

Json FlightJson(const std::optional<FlightFigures>& flight) {
    if (!flight) {
        return nullptr;
    }
    return Json{
        {"carryM", flight->carry_m},
        {"totalM", flight->total_m},
        {"apexM", flight->apex_m},
        {"offlineM", flight->offline_m},
        {"totalOfflineM", flight->total_offline_m},
        {"flightTimeS", flight->flight_time_s},
        {"landingAngleDeg", flight->landing_angle_deg},
    };
}

Json ShotJson(const StoredShot& shot) {
    Json values = Json::object();
    // A value that is not finite has no JSON number, and SQLite keeps NaN as
    // no value at all: it is left out, whatever the engine, as from the CSV.
    for (const auto& [key, value] : shot.values) {
        if (std::isfinite(value)) {
            values[key] = value;
        }
    }
    return Json{
        {"id", shot.id},
        {"receivedAt", Rfc3339(shot.received_ms)},
        {"from", shot.from},
        {"bay", Optional(shot.bay)},
        {"kind", shot.putt ? "putt" : "shot"},
        {"device",
         {{"type", shot.device_type},
          {"serial", shot.device_serial},
          {"firmware", shot.firmware},
          {"hardware", shot.hardware}}},
        {"company", shot.company},
        {"facility", shot.facility},
        {"bayId", shot.bay_id},
        {"sessionGuid", shot.session_guid},
        {"callerApplication", shot.caller_application},
        {"values", std::move(values)},
        {"flight", FlightJson(shot.flight)},
        {"repeatOf", Optional(shot.repeat_of)},
    };
}

Json MeasuresJson(const std::vector<MeasureSummary>& measures) {
    Json object = Json::object();
    for (const MeasureSummary& measure : measures) {
        object[measure.key] = {
            {"count", measure.count}, {"mean", measure.mean}, {"stddev", measure.stddev}};
    }
    return object;
}

std::string Dumped(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json EntryJson(const Rejection& rejection) {
    return Json{
        {"id", rejection.id},
        {"receivedAt", Rfc3339(rejection.received_ms)},
        {"from", rejection.from},
        {"status", rejection.status},
        {"reasons", rejection.reasons},
        {"body", rejection.body},
        {"bodyBytes", rejection.body_bytes},
    };
}

}  // namespace

std::string ShotPageJson(const ShotPage& page) {
    Json shots = Json::array();
    for (const StoredShot& shot : page.shots) {
        shots.push_back(ShotJson(shot));
    }
    return Dumped(Json{{"shots", std::move(shots)}, {"next", Optional(page.next)}});
}

std::string TrajectoryJson(std::int64_t id, const BallFlight& flight) {
    Json points = Json::array();
    for (const TrajectoryPoint& point : flight.points) {
        points.push_back(Json{{"timeS", point.time_s},
                              {"distanceM", point.distance_m},
                              {"heightM", point.height_m},
                              {"offlineM", point.offline_m}});
    }
    return Dumped(
        Json{{"id", id}, {"flight", FlightJson(FiguresOf(flight))}, {"points", std::move(points)}});
}

std::string BaysJson(const std::vector<BaySummary>& bays) {
    Json list = Json::array();
    for (const BaySummary& bay : bays) {
        list.push_back(Json{
            {"bay", bay.bay},
            {"mapped", bay.mapped},
            {"shots", bay.shots},
            {"putts", bay.putts},
            {"first", Time(bay.shots + bay.putts > 0, bay.first_ms)},
            {"last", Time(bay.shots + bay.putts > 0, bay.last_ms)},
            {"latest", bay.latest_ms ? Json(Rfc3339(*bay.latest_ms)) : Json(nullptr)},
            {"shotMeasures", MeasuresJson(bay.shot_measures)},
            {"puttMeasures", MeasuresJson(bay.putt_measures)},
        });
    }
    return Dumped(Json{{"bays", std::move(list)}});
}

std::string SessionsJson(const SessionPage& page) {
    Json list = Json::array();
    for (const Session& session : page.sessions) {
        list.push_back(Json{
            {"first", Rfc3339(session.first_ms)},
            {"last", Rfc3339(session.last_ms)},
            {"shots", session.shots},
            {"putts", session.putts},
            {"repeats", session.repeats},
        });
    }
    return Dumped(Json{{"sessions", std::move(list)},
                       {"next", Time(page.next_until.has_value(), page.next_until.value_or(0))}});
}

std::string RejectionsJsonPieces::Next() {
    constexpr std::string_view kOpen = "{\"rejections\":[";
    constexpr std::string_view kClose = "]}";
    if (!opened_) {
        opened_ = true;
        given_ += kOpen.size();
        return std::string(kOpen);
    }
    if (closed_) {
        return {};
    }
    if (next_ < rejections_.size()) {
        std::string piece = (next_ > 0 ? "," : "") + Dumped(EntryJson(rejections_[next_]));
        if (given_ + piece.size() + kClose.size() <= kRejectionsAnswerBytes) {
            rejections_[next_++] = Rejection();  // given: no longer held
            given_ += piece.size();
            return piece;
        }
    }
    closed_ = true;
    return std::string(kClose);
}

std::string RejectionJson(const Rejection& rejection) {
    return Dumped(Json{{"rejection", EntryJson(rejection)}});
}

}  // namespace hlx_service
