#include "bay_sums_refill.h"

#include <limits>
#include <string>

#include "bay_sums_sql.h"

namespace hlx_service {

namespace {

// The first midnight after the day of `ms`; none past the last representable.
std::optional<std::int64_t> NextMidnight(std::int64_t ms) {
    const std::int64_t day = BucketOf(ms, kDayMs);
    if (day >= std::numeric_limits<std::int64_t>::max() / kDayMs - 1) {
        return std::nullopt;
    }
    return (day + 1) * kDayMs;
}

}  // namespace

void RefillBaySums(const BaySumsRefillDb& db, std::int64_t batch, double limit,
                   const StoreLog& log) {
    db.exec("DELETE FROM bay_days;\nDELETE FROM bay_hours;\n");
    const std::int64_t total = db.number("SELECT count(*) FROM shots").value_or(0);
    std::int64_t done = 0;
    // The bounds are numbers this code read from the store, written into
    // the text so that both engines take the same statements.
    for (auto from = db.number("SELECT min(received_ms) FROM shots"); from;) {
        const std::string since = " AND shots.received_ms >= " + std::to_string(*from);
        const auto last = db.number(
            "SELECT received_ms FROM shots WHERE received_ms >= " + std::to_string(*from) +
            " ORDER BY received_ms LIMIT 1 OFFSET " + std::to_string(batch - 1));
        const auto end = last ? NextMidnight(*last) : std::nullopt;
        const std::string where =
            since + (end ? " AND shots.received_ms < " + std::to_string(*end) : "");
        db.exec(FillBaySumsSql(kBayDays, limit, where) + FillBaySumsSql(kBayHours, limit, where));
        done += db.number("SELECT count(*) FROM shots WHERE true" + where).value_or(0);
        if (log) {
            log("bays: summing the stored shots again by bay, day and hour: " +
                std::to_string(done) + " of " + std::to_string(total));
        }
        from = end ? db.number("SELECT min(received_ms) FROM shots WHERE received_ms >= " +
                               std::to_string(*end))
                   : std::nullopt;
    }
}

}  // namespace hlx_service
