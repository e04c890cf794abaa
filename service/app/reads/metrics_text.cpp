/*
 * Writes the service's figures as Prometheus text. Each metric gets a HELP and a TYPE line from
 * Family, then its samples, in a fixed order: front counters, then read pool figures, then store
 * counters, then the commit time histogram. The front counters are atomics read with relaxed
 * loads, so values from different counters need not belong to one instant. The store and read
 * figures come in as plain values.
 */
#include "metrics_text.h"

#include <array>
#include <charconv>

namespace hlx_service {

namespace {

std::string Real(double value) {
    // The shortest text that reads back as the same double.
    std::array<char, 64> text{};
    // 64 bytes hold the shortest form of any double. A conversion that reports an error is written
    // as the text NaN rather than as a partial number.
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? std::string(text.data(), end) : std::string("NaN");
}

void Family(std::string& out, const char* name, const char* type, const char* help) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

void Sample(std::string& out, const std::string& name, std::uint64_t value) {
    out += name + " " + std::to_string(value) + "\n";
}

}  // namespace

std::string MetricsText(const FrontCounters& front, const StoreStats& store,
                        const ReadFigures& reads) {
    std::string out;
    Family(out, "shot_service_http_responses_total", "counter", "Answers sent, by status.");
    // Status codes from 100 up to but not including kStatuses index the answers array directly. A
    // status with no answers yet is left out rather than written as 0.
    for (int status = 100; status < FrontCounters::kStatuses; ++status) {
        const std::uint64_t count =
            front.answers[static_cast<std::size_t>(status)].load(std::memory_order_relaxed);
        if (count != 0) {
            Sample(out,
                   "shot_service_http_responses_total{code=\"" + std::to_string(status) + "\"}",
                   count);
        }
    }
    Family(out, "shot_service_http_dropped_total", "counter",
           "Posts answered by closing the connection (--drop).");
    Sample(out, "shot_service_http_dropped_total", front.dropped.load(std::memory_order_relaxed));
    Family(out, "shot_service_open_connections", "gauge", "Connections open now.");
    out += "shot_service_open_connections " +
           std::to_string(front.open_connections.load(std::memory_order_relaxed)) + "\n";
    Family(out, "shot_service_refused_connections_total", "counter",
           "Connections closed at once because --max-connections were open.");
    Sample(out, "shot_service_refused_connections_total",
           front.refused_connections.load(std::memory_order_relaxed));

    Family(out, "shot_service_refused_reads_total", "counter",
           "Reads answered 503 because as many were queued as --read-queue allows.");
    Sample(out, "shot_service_refused_reads_total", reads.refused);
    Family(out, "shot_service_queued_reads", "gauge", "Reads waiting for a read thread now.");
    Sample(out, "shot_service_queued_reads", reads.queued);
    Family(out, "shot_service_reads_waiting_for_connection", "gauge",
           "Reads waiting now for one of the --database-pool connections (PostgreSQL).");
    Sample(out, "shot_service_reads_waiting_for_connection", store.reads_waiting);

    Family(out, "shot_service_shots_stored_total", "counter", "Shots committed, repeats apart.");
    Sample(out, "shot_service_shots_stored_total", store.shots_stored);
    Family(out, "shot_service_repeats_total", "counter",
           "Posts committed as a repeat of an earlier shot.");
    Sample(out, "shot_service_repeats_total", store.repeats);
    Family(out, "shot_service_commits_total", "counter", "Transactions committed by the writer.");
    Sample(out, "shot_service_commits_total", store.commits);
    Family(out, "shot_service_failed_commits_total", "counter",
           "Transactions that failed; their posts were answered 503.");
    Sample(out, "shot_service_failed_commits_total", store.failed_commits);
    Family(out, "shot_service_batched_shots_total", "counter",
           "Posts in all commits; over shot_service_commits_total, the mean batch.");
    Sample(out, "shot_service_batched_shots_total", store.batched_shots);
    Family(out, "shot_service_shots_removed_total", "counter",
           "Rows deleted as older than --keep-days, repeats included.");
    Sample(out, "shot_service_shots_removed_total", store.shots_removed);

    Family(out, "shot_service_commit_seconds", "histogram", "Time a commit took.");
    // Prometheus buckets are cumulative: each le bucket counts every commit at or below its bound,
    // so the counts are summed as the loop goes. Example: bucket counts 3 and 5 with 2 in the last
    // entry give le buckets 3 and 8, then +Inf 10.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < StoreStats::kLatencyBounds.size(); ++i) {
        cumulative += store.commit_latency[i];
        Sample(out,
               "shot_service_commit_seconds_bucket{le=\"" + Real(StoreStats::kLatencyBounds[i]) +
                   "\"}",
               cumulative);
    }
    // The last entry of commit_latency, past every bound, goes only into +Inf.
    cumulative += store.commit_latency.back();
    Sample(out, "shot_service_commit_seconds_bucket{le=\"+Inf\"}", cumulative);
    out += "shot_service_commit_seconds_sum " + Real(store.commit_seconds) + "\n";
    // The format needs the count to equal the +Inf bucket, so both use the same final total.
    Sample(out, "shot_service_commit_seconds_count", cumulative);
    return out;
}

}  // namespace hlx_service
