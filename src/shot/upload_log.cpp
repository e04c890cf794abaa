/*
 * Formats one upload record as a single-line JSON object and appends it to the file named by the
 * CORVANTIS_SDK_LOG environment variable. FormatUploadLogLine takes the time and process id as
 * arguments; WriteUploadLog supplies the current ones. Members that mean nothing for an unposted
 * record, the posted count and exchange time, are written as null. The status appears only for a
 * refusal, and the reason only when nothing was posted.
 */
#include "shot/upload_log.h"

#include <cstdio>

#include "shot/log_file.h"
#include "shot/pending_shot.h"

namespace HLX {

namespace {

constexpr char kVariable[] = "CORVANTIS_SDK_LOG";

// Appends a JSON string: quotes, backslashes and control bytes escaped, and
// every byte from 0x80 up as \u00XX, so the line is ASCII whatever the code
// page of the device texts.
void AppendText(ByteString& out, const ByteString& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x80) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian), without the C
// library's time functions, which are neither thread-safe nor alike on every
// platform.
void CivilFromDays(long long days, int& year, unsigned& month, unsigned& day) {
    // Moves the epoch to 0000-03-01, so that a leap day falls at the end of the shifted year;
    // 719468 is the day count from that date to 1970-01-01.
    days += 719468;
    // Floor division into 400-year eras of 146097 days; the subtraction makes a negative count
    // round down rather than toward zero.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months are counted from March. For 1970-01-01 the values run: days 719468, era 4, dayOfEra
    // 135080, yearOfEra 369, dayOfYear 306, shifted 10, so day 1 of month 1 in year 369+1600+1 =
    // 1970.
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    month = shifted < 10 ? shifted + 3 : shifted - 9;
    // January and February belong to the shifted year that began the previous March, hence the +1.
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// "2026-12-12T20:31:02.345Z"
ByteString UtcText(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const long long ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    const long long msPerDay = 86400000;
    // Floor division, so an instant before 1970 falls on the day before with inDay still from 0 to
    // 86399999; ms -1 gives days -1 and inDay 86399999, printed as 23:59:59.999.
    const long long days = (ms >= 0 ? ms : ms - msPerDay + 1) / msPerDay;
    const long long inDay = ms - days * msPerDay;
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, year, month, day);
    char text[128];  // room for any value the compiler cannot rule out
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", year, month,
                  day, inDay / 3600000, inDay / 60000 % 60, inDay / 1000 % 60, inDay % 1000);
    return text;
}

const char* OutcomeText(UploadOutcome outcome) {
    switch (outcome) {
        case UploadOutcome::kAccepted:
            return "accepted";
        case UploadOutcome::kRefused:
            return "refused";
        case UploadOutcome::kUnreachable:
            return "unreachable";
        case UploadOutcome::kTimedOut:
            return "timed-out";
        case UploadOutcome::kNotPosted:
            break;
    }
    // Reached for kNotPosted and for any value outside the named enumerators.
    return "not-posted";
}

ByteString FollowUpList(std::uint8_t followUps) {
    struct Name {
        std::uint8_t bit;
        const char* text;
    };
    static constexpr Name kNames[] = {{kSpinFollowUp, "spin"},
                                      {kClubFollowUp, "club"},
                                      {kPuttBallFollowUp, "putt-ball"},
                                      {kPuttDownswingFollowUp, "putt-downswing"}};
    ByteString list = "[";
    for (const Name& name : kNames) {
        if ((followUps & name.bit) != 0) {
            // A list still holding only "[" has no name yet, so no comma; followUps 5 yields
            // ["spin","putt-ball"].
            list += list.size() == 1 ? "\"" : ",\"";
            list += name.text;
            list += '"';
        }
    }
    return list + ']';
}

}  // namespace

ByteString FormatUploadLogLine(const UploadRecord& record,
                               std::chrono::system_clock::time_point now, std::uint32_t processId) {
    const bool posted = record.outcome != UploadOutcome::kNotPosted;
    // Numbers are written bare and texts quoted; kind is "putt" only when isPutt is exactly 1, the
    // same test BuildShotMessage uses for ShotType.
    ByteString line = "{\"time\":\"" + UtcText(now) + "\",\"pid\":" + std::to_string(processId) +
                      ",\"worker\":" + std::to_string(record.worker) + ",\"posted\":" +
                      (posted ? std::to_string(record.posted) : ByteString("null")) +
                      ",\"kind\":\"" + (record.isPutt == 1 ? "putt" : "shot") + "\",\"serial\":";
    AppendText(line, record.serial);
    line += ",\"followUps\":" + FollowUpList(record.followUps) + ",\"host\":";
    // An empty host is logged as null rather than as an empty string.
    if (record.host.empty()) {
        line += "null";
    } else {
        AppendText(line, record.host);
    }
    line += ",\"exchangeMs\":";
    line += posted ? std::to_string(record.exchange.count()) : ByteString("null");
    line += ",\"outcome\":\"";
    line += OutcomeText(record.outcome);
    line += '"';
    if (record.outcome == UploadOutcome::kRefused) {
        line += ",\"status\":" + std::to_string(record.status);
    }
    // A posted record's reason is never logged, even when set.
    if (!posted && record.reason != nullptr) {
        line += ",\"reason\":\"";
        line += record.reason;
        line += '"';
    }
    // The newline makes each record one line, and AppendLine writes the whole line in one call.
    return line + "}\n";
}

ByteString UploadLogPath() {
    // Empty when the variable is unset; the value is read again at each call, so a change made
    // while running takes effect.
    return log_file::EnvironmentValue(kVariable);
}

void WriteUploadLog(const ByteString& path, const UploadRecord& record) {
    // The clock is read here, when the line is written, not when the exchange ended.
    log_file::AppendLine(path, FormatUploadLogLine(record, std::chrono::system_clock::now(),
                                                   log_file::CurrentProcessId()));
}

}  // namespace HLX
