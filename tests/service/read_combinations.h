// Every read the API can ask a store for, with every combination of the
// filters it allows: shots and the CSV (bay, device, kind, since, until,
// before, repeats), bays (bay, since, until), sessions (until), refusals (a
// page, one by id). For the tests that look at each read's query plan.
#ifndef HLX_TESTS_SERVICE_READ_COMBINATIONS_H
#define HLX_TESTS_SERVICE_READ_COMBINATIONS_H

#include <cstdint>
#include <functional>
#include <optional>

#include "shot_store.h"

namespace read_combinations {

struct Reads {
    std::function<void(const hlx_service::ShotQuery&)> shots;
    std::function<void(const hlx_service::BayQuery&)> bays;
    std::function<void(const hlx_service::SessionQuery&)> sessions;
    std::function<void()> rejections;  // a page, then one by id
};

// Times within the store's shots, so that every part of a bay's range (the
// partial days and the whole ones) is read.
inline void RunEveryRead(const Reads& reads, std::int64_t since_ms, std::int64_t until_ms) {
    for (int bits = 0; bits < 64; ++bits) {
        for (const std::optional<bool> putt :
             {std::optional<bool>(), std::optional<bool>(true), std::optional<bool>(false)}) {
            hlx_service::ShotQuery query;
            query.limit = 100;
            query.putt = putt;
            if (bits & 1)
                query.bay = "Bay 1";
            if (bits & 2)
                query.device = "LM2-1";
            if (bits & 4)
                query.since_ms = since_ms;
            if (bits & 8)
                query.until_ms = until_ms;
            if (bits & 16)
                query.before_id = 30;
            query.repeats = (bits & 32) != 0;
            reads.shots(query);
        }
    }
    for (int bits = 0; bits < 8; ++bits) {
        hlx_service::BayQuery query;
        if (bits & 1)
            query.bay = "Bay 1";
        if (bits & 2)
            query.since_ms = since_ms;
        if (bits & 4)
            query.until_ms = until_ms;
        reads.bays(query);
    }
    for (const bool until : {false, true}) {
        hlx_service::SessionQuery query;
        query.bay = "Bay 1";
        if (until)
            query.until_ms = until_ms;
        reads.sessions(query);
    }
    reads.rejections();
}

}  // namespace read_combinations

#endif
