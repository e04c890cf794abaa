// Sums every stored shot again into the day and hour tables, a batch of
// whole UTC days at a time, so that no one statement groups the whole store
// and a long refill says how far it has come. Engine-neutral: a backend
// says how it runs a statement and reads a number.
#ifndef HLX_SERVICE_BAY_SUMS_REFILL_H
#define HLX_SERVICE_BAY_SUMS_REFILL_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shot_store.h"

namespace hlx_service {

// The shots a batch of the refill takes at least (it ends at a midnight).
inline constexpr std::int64_t kRefillBatch = 100'000;

struct BaySumsRefillDb {
    // Runs one or more statements.
    std::function<void(const std::string& sql)> exec;
    // The number in the first column of a query's first row; none for NULL
    // or no row.
    std::function<std::optional<std::int64_t>(const std::string& sql)> number;
};

// Empties bay_days and bay_hours and fills them from the shots, counting
// the values up to `limit`, `batch` shots or more at a time; each batch is
// said in `log`. Runs in the caller's transaction.
void RefillBaySums(const BaySumsRefillDb& db, std::int64_t batch, double limit,
                   const StoreLog& log);

}  // namespace hlx_service

#endif
