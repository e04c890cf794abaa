#include "shots_csv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "rfc3339.h"
#include "shot_flight.h"
#include "shot_members.h"

namespace hlx_service {

namespace {

// The measurement keys, in the message's order.
const std::vector<std::string_view>& MeasureKeys() {
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> list;
        for (const hlx_tools::MemberRule& rule : hlx_tools::ShotMemberRules()) {
            if (rule.form == hlx_tools::ValueForm::kReal ||
                rule.form == hlx_tools::ValueForm::kEfficiency ||
                rule.form == hlx_tools::ValueForm::kInteger) {
                list.push_back(rule.key);
            }
        }
        return list;
    }();
    return keys;
}

// Empty for a value that is not finite, as the JSON API leaves it out.
std::string Number(double value) {
    if (!std::isfinite(value)) {
        return {};
    }
    std::array<char, 64> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? std::string(text.data(), end) : std::string();
}

}  // namespace

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string CsvText(std::string_view text) {
    if (!text.empty() &&
        std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
        return CsvField("'" + std::string(text));
    }
    return CsvField(text);
}

std::string CsvHeader() {
    std::string line =
        "id,receivedAt,bay,kind,deviceSerial,deviceType,firmware,hardware,company,facility,"
        "bayId,sessionGuid,callerApplication,from,repeatOf";
    for (const std::string_view key : MeasureKeys()) {
        line += ',';
        line += key;
    }
    return line + ",carryM,totalM,apexM,offlineM,totalOfflineM,flightTimeS,landingAngleDeg\r\n";
}

std::string CsvRow(const StoredShot& shot) {
    std::string line = std::to_string(shot.id) + "," + Rfc3339(shot.received_ms) + ",";
    line += shot.bay ? CsvText(*shot.bay) : std::string();
    line += shot.putt ? ",putt" : ",shot";
    for (const std::string* text :
         {&shot.device_serial, &shot.device_type, &shot.firmware, &shot.hardware, &shot.company,
          &shot.facility, &shot.bay_id, &shot.session_guid, &shot.caller_application, &shot.from}) {
        line += ',';
        line += CsvText(*text);
    }
    line += ',';
    if (shot.repeat_of) {
        line += std::to_string(*shot.repeat_of);
    }
    for (const std::string_view key : MeasureKeys()) {
        line += ',';
        for (const auto& [name, value] : shot.values) {
            if (name == key) {
                line += Number(value);
                break;
            }
        }
    }
    const std::optional<FlightFigures>& flight = shot.flight;
    for (const double value : FlightColumnValues(flight.value_or(FlightFigures{}))) {
        line += ',';
        if (flight) {
            line += Number(value);
        }
    }
    return line + "\r\n";
}

CsvExport::CsvExport(ShotStore& store, ShotQuery query, std::optional<int> rows)
    : store_(store), query_(std::move(query)), left_(rows) {
    query_.limit = left_ ? std::min(*left_, kPageSize) : kPageSize;
    first_ = CsvHeader() + Rows(store_.Shots(query_));
}

std::string CsvExport::Rows(const ShotPage& page) {
    std::string rows;
    for (const StoredShot& shot : page.shots) {
        rows += CsvRow(shot);
    }
    if (left_) {
        *left_ -= static_cast<int>(page.shots.size());
        query_.limit = std::min(*left_, kPageSize);
    }
    more_ = page.next.has_value() && (!left_ || *left_ > 0);
    query_.before_id = page.next;
    return rows;
}

std::string CsvExport::Next() {
    if (!first_.empty()) {
        return std::exchange(first_, std::string());
    }
    while (more_) {
        ShotPage page;
        // A StoreReadError goes to the front, which ends the connection
        // without the last chunk: the status has gone out already, and an
        // export cut short must not read as a whole one.
        page = store_.Shots(query_);
        std::string piece = Rows(page);
        if (!piece.empty()) {
            return piece;
        }
    }
    return {};
}

}  // namespace hlx_service
