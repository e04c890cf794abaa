/*
 * Turns a request's decoded query map into typed store queries for shots, bays, sessions and the
 * rejections list. Each parser walks the map in its sorted name order and fills the query field
 * for each known name. It stops at the first error and returns the reason, with the query only
 * partly filled. Unknown names are errors, not ignored. Times are RFC 3339 or whole milliseconds
 * since 1970; limits are whole numbers from 1 to kMaxLimit.
 */
#include "read_parameters.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "printable.h"
#include "rfc3339.h"

namespace hlx_service {

namespace {

std::optional<std::int64_t> Whole(const std::string& text, std::int64_t min, std::int64_t max) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Empty text is refused, and stop != end refuses trailing text such as "12abc". from_chars
    // accepts a leading '-', so the min and max bounds are what refuse negatives where min is
    // above them.
    if (text.empty() || error != std::errc() || stop != end || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> Time(const std::string& text) {
    // Only all-digit text is read as milliseconds; "-1" or "1.5" go to the RFC 3339 parser. Empty
    // text has no non-digit, so it goes to Whole, which refuses it.
    if (text.find_first_not_of("0123456789") == std::string::npos) {
        // Milliseconds since 1970, up to the year 9999.
        return Whole(text, 0, 253402300799999);
    }
    return ParseRfc3339(text);
}

// since or until into `time`; the reason when the text is no time.
std::string ParseTime(const std::string& name, const std::string& text,
                      std::optional<std::int64_t>& time) {
    time = Time(text);
    if (!time) {
        return name + ": " + hlx_tools::Quoted(text) +
               " is neither an RFC 3339 time nor milliseconds since 1970";
    }
    return {};
}

std::string Unknown(const std::string& name) {
    return "unknown parameter " + hlx_tools::Quoted(name);
}

std::string ParseLimit(const std::string& text, int& limit) {
    const auto value = Whole(text, 1, kMaxLimit);
    if (!value) {
        return "limit: " + hlx_tools::Quoted(text) + " is not a whole number from 1 to " +
               std::to_string(kMaxLimit);
    }
    limit = static_cast<int>(*value);
    return {};
}

}  // namespace

ParsedShotQuery ParseShotQuery(const std::map<std::string, std::string>& parameters) {
    ParsedShotQuery parsed;
    ShotQuery& query = parsed.query;
    query.limit = kDefaultLimit;
    std::string& error = parsed.error;
    // std::map yields names in sorted order, so when two parameters are bad, the error reported is
    // for the name that sorts first.
    for (const auto& [name, value] : parameters) {
        if (name == "bay") {
            query.bay = value;
        } else if (name == "device") {
            query.device = value;
        } else if (name == "kind") {
            if (value != "shot" && value != "putt") {
                error = "kind: " + hlx_tools::Quoted(value) + " is neither shot nor putt";
            }
            // putt is set even when kind is bad; the error then ends the parse at once.
            query.putt = value == "putt";
        } else if (name == "since" || name == "until") {
            // The conditional picks which optional field ParseTime writes; a bad time leaves that
            // field empty and sets the error.
            error = ParseTime(name, value, name == "since" ? query.since_ms : query.until_ms);
        } else if (name == "before") {
            query.before_id = Whole(value, 1, INT64_MAX);
            if (!query.before_id) {
                error = "before: " + hlx_tools::Quoted(value) + " is not a shot id";
            }
        } else if (name == "limit") {
            error = ParseLimit(value, query.limit);
        } else if (name == "repeats") {
            if (value != "0" && value != "1") {
                error = "repeats: " + hlx_tools::Quoted(value) + " is neither 0 nor 1";
            }
            query.repeats = value == "1";
        } else {
            error = Unknown(name);
        }
        if (!error.empty()) {
            return parsed;
        }
    }
    return parsed;
}

// No limit is read here; the bays answer lists bays, filtered only by bay and time range.
ParsedBayQuery ParseBayQuery(const std::map<std::string, std::string>& parameters) {
    ParsedBayQuery parsed;
    for (const auto& [name, value] : parameters) {
        if (name == "bay") {
            parsed.query.bay = value;
        } else if (name == "since" || name == "until") {
            parsed.error = ParseTime(
                name, value, name == "since" ? parsed.query.since_ms : parsed.query.until_ms);
        } else {
            parsed.error = Unknown(name);
        }
        if (!parsed.error.empty()) {
            return parsed;
        }
    }
    return parsed;
}

ParsedSessionQuery ParseSessionQuery(const std::map<std::string, std::string>& parameters) {
    ParsedSessionQuery parsed;
    parsed.query.limit = kDefaultSessions;
    for (const auto& [name, value] : parameters) {
        if (name == "bay") {
            parsed.query.bay = value;
        } else if (name == "until") {
            parsed.error = ParseTime(name, value, parsed.query.until_ms);
        } else if (name == "limit") {
            parsed.error = ParseLimit(value, parsed.query.limit);
        } else {
            parsed.error = Unknown(name);
        }
        if (!parsed.error.empty()) {
            return parsed;
        }
    }
    // The required bay is checked after the loop, so an unknown or bad parameter is reported
    // before a missing bay.
    if (parameters.count("bay") == 0) {
        parsed.error = "bay: a bay label is required";
    }
    return parsed;
}

ParsedLimit ParseLimitOnly(const std::map<std::string, std::string>& parameters) {
    ParsedLimit parsed;
    for (const auto& [name, value] : parameters) {
        // Without a limit parameter, parsed.limit keeps the value ParsedLimit starts with; any
        // other name is an unknown parameter.
        parsed.error = name == "limit" ? ParseLimit(value, parsed.limit) : Unknown(name);
        if (!parsed.error.empty()) {
            return parsed;
        }
    }
    return parsed;
}

}  // namespace hlx_service
