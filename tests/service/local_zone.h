// A fixed time zone in which it is now a chosen hour of the day, for a
// browser that shows "today" by its own clock: history seeded in the hours
// before now then falls on its today, whenever the program runs.
#ifndef HLX_TESTS_SERVICE_LOCAL_ZONE_H
#define HLX_TESTS_SERVICE_LOCAL_ZONE_H

#include <cstdint>
#include <cstdlib>
#include <string>

struct LocalZone {
    int offset_hours = 0;  // local = UTC + offset
    std::string name;      // for TZ
};

// The zone in which now_ms (UTC, milliseconds since 1970) lies in the hour
// `hour` (0 to 23) of its day.
inline LocalZone ZoneAtHour(std::int64_t now_ms, int hour) {
    constexpr std::int64_t kHour = 3600 * 1000;
    LocalZone zone;
    const int utc_hour = static_cast<int>((now_ms / kHour) % 24);
    // Within -11 to 12: every one is a zone of the tz database.
    zone.offset_hours = (hour - utc_hour + 35) % 24 - 11;
    // The database's names count the other way: Etc/GMT-2 is UTC + 2.
    zone.name = "Etc/GMT" + std::string(zone.offset_hours > 0 ? "-" : "+") +
                std::to_string(std::abs(zone.offset_hours));
    return zone;
}

#endif
