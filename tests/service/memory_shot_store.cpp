#include "memory_shot_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "bay_figures.h"
#include "shot_members.h"

namespace hlx_service_test {

namespace {

constexpr std::int64_t kRepeatWindowMs = 3 * 60 * 1000;

StoredShot Typed(const ShotRecord& record, std::int64_t id) {
    StoredShot shot;
    shot.id = id;
    shot.received_ms = record.received_ms;
    shot.from = record.from;
    shot.bay = record.bay;
    for (const auto& [key, value] : record.members) {
        const auto position = hlx_tools::ShotMemberPosition(key);
        const auto form =
            position ? hlx_tools::ShotMemberRules()[*position].form : hlx_tools::ValueForm::kText;
        if (form == hlx_tools::ValueForm::kReal || form == hlx_tools::ValueForm::kEfficiency ||
            form == hlx_tools::ValueForm::kInteger) {
            double number = 0;
            std::from_chars(value.data(), value.data() + value.size(), number);
            shot.values.emplace_back(key, number);
        } else if (key == "ShotType") {
            shot.putt = value == "Putt";
        } else {
            std::string* const texts[] = {
                &shot.session_guid, &shot.company,     &shot.facility,
                &shot.bay_id,       &shot.device_type, &shot.device_serial,
                &shot.firmware,     &shot.hardware,    &shot.caller_application};
            const char* const keys[] = {"SessionGuid",
                                        "Company",
                                        "Facility",
                                        "BayID",
                                        "DeviceType",
                                        "DeviceSerialNumber",
                                        "DeviceFirmwareVersion",
                                        "DeviceHardwareVersion",
                                        "CallerApplication"};
            for (std::size_t i = 0; i < std::size(keys); ++i) {
                if (key == keys[i]) {
                    *texts[i] = value;
                }
            }
        }
    }
    return shot;
}

}  // namespace

void MemoryShotStore::Insert(ShotRecord shot, std::function<void(InsertResult)> done) {
    InsertResult result;
    if (inserts_fail) {
        result.error = "the double was told to fail";
        done(result);
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const std::int64_t id = ++last_id_;
        StoredShot stored = Typed(shot, id);
        stored.flight = shot.flight;
        for (const Row& row : rows_) {
            if (!row.shot.repeat_of && row.record.body == shot.body &&
                row.shot.device_serial == stored.device_serial &&
                shot.received_ms - row.record.received_ms <= kRepeatWindowMs) {
                stored.repeat_of = row.shot.id;
                break;
            }
        }
        result.outcome = stored.repeat_of ? InsertOutcome::kRepeat : InsertOutcome::kStored;
        result.id = id;
        result.repeat_of = stored.repeat_of;
        ++(stored.repeat_of ? stats_.repeats : stats_.shots_stored);
        ++stats_.commits;
        ++stats_.batched_shots;
        ++stats_.commit_latency[0];
        rows_.push_back({std::move(shot), std::move(stored)});
        ++changes_;
    }
    done(result);
}

void MemoryShotStore::AddRejection(Rejection rejection) {
    const std::lock_guard<std::mutex> lock(mutex_);
    rejection.id = static_cast<std::int64_t>(rejections_.size() + 1);
    rejection.body_bytes = static_cast<std::int64_t>(rejection.body.size());
    rejections_.push_back(std::move(rejection));
    ++changes_;
}

std::optional<std::uint64_t> MemoryShotStore::ChangeMark() const {
    if (marks_unknown) {
        return std::nullopt;
    }
    return changes_.load();
}

void MemoryShotStore::HoldReads() {
    const std::lock_guard<std::mutex> lock(gate_mutex_);
    held_ = true;
}

void MemoryShotStore::LetReadsGo() {
    {
        const std::lock_guard<std::mutex> lock(gate_mutex_);
        held_ = false;
    }
    gate_changed_.notify_all();
}

bool MemoryShotStore::ReadsWaiting(int count, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(gate_mutex_);
    return gate_changed_.wait_for(lock, bound, [&] { return waiting_ >= count; });
}

void MemoryShotStore::CountRead() {
    ++reads_;
    {
        std::unique_lock<std::mutex> lock(gate_mutex_);
        ++waiting_;
        gate_changed_.notify_all();
        gate_changed_.wait(lock, [this] { return !held_; });
        --waiting_;
    }
    if (reads_fail) {
        throw StoreReadError("the double was told to fail");
    }
}

ShotPage MemoryShotStore::Shots(const ShotQuery& query) {
    CountRead();
    const std::lock_guard<std::mutex> lock(mutex_);
    ShotPage page;
    for (auto row = rows_.rbegin(); row != rows_.rend(); ++row) {
        const StoredShot& shot = row->shot;
        const std::string bay = shot.bay.value_or(shot.device_serial);
        if ((shot.repeat_of && !query.repeats) || (query.bay && *query.bay != bay) ||
            (query.device && *query.device != shot.device_serial) ||
            (query.putt && *query.putt != shot.putt) ||
            (query.since_ms && shot.received_ms < *query.since_ms) ||
            (query.until_ms && shot.received_ms >= *query.until_ms) ||
            (query.before_id && shot.id >= *query.before_id)) {
            continue;
        }
        if (static_cast<int>(page.shots.size()) == query.limit) {
            page.next = page.shots.back().id;
            break;
        }
        page.shots.push_back(shot);
    }
    return page;
}

std::vector<BaySummary> MemoryShotStore::Bays(const BayQuery& query) {
    CountRead();
    const std::lock_guard<std::mutex> lock(mutex_);
    std::map<std::string, std::pair<BaySummary, hlx_service::BayFigures>> bays;
    for (const Row& row : rows_) {
        const StoredShot& shot = row.shot;
        const std::string label = shot.bay.value_or(shot.device_serial);
        if (shot.repeat_of || (query.bay && *query.bay != label)) {
            continue;
        }
        auto& [bay, figures] = bays[label];
        bay.bay = label;
        bay.mapped = shot.bay.has_value();
        bay.latest_ms = shot.received_ms;
        if ((query.since_ms && shot.received_ms < *query.since_ms) ||
            (query.until_ms && shot.received_ms >= *query.until_ms)) {
            continue;
        }
        std::vector<std::optional<double>> values;
        for (const std::string_view key : hlx_service::BayFigureKeys()) {
            values.push_back(hlx_service::BayFigureValue(shot, key));
        }
        figures.Add(shot.putt, shot.received_ms, values);
    }
    std::vector<BaySummary> list;
    for (auto& [label, bay] : bays) {
        bay.second.Into(bay.first);
        list.push_back(std::move(bay.first));
    }
    return list;
}

SessionPage MemoryShotStore::Sessions(const SessionQuery& query) {
    CountRead();
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<const StoredShot*> shots;
    for (const Row& row : rows_) {
        if (row.shot.bay.value_or(row.shot.device_serial) == query.bay &&
            (!query.until_ms || row.shot.received_ms < *query.until_ms)) {
            shots.push_back(&row.shot);
        }
    }
    std::stable_sort(shots.begin(), shots.end(), [](const StoredShot* a, const StoredShot* b) {
        return a->received_ms > b->received_ms;
    });
    hlx_service::SessionSplitter splitter(query.limit);
    for (const StoredShot* shot : shots) {
        if (!splitter.Add(shot->received_ms, shot->putt, shot->repeat_of.has_value())) {
            break;
        }
    }
    return splitter.Page();
}

std::vector<Rejection> MemoryShotStore::Rejections(int limit) {
    CountRead();
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Rejection> newest(rejections_.rbegin(), rejections_.rend());
    newest.resize(std::min(newest.size(), static_cast<std::size_t>(limit)));
    for (Rejection& rejection : newest) {
        // The first kRejectionHeadChars characters, as the databases cut.
        std::size_t at = 0;
        for (int chars = 0; at < rejection.body.size(); ++at) {
            const bool starts = (static_cast<unsigned char>(rejection.body[at]) & 0xC0) != 0x80;
            if (starts && chars++ == kRejectionHeadChars) {
                break;
            }
        }
        rejection.body.resize(at);
    }
    return newest;
}

std::optional<Rejection> MemoryShotStore::RejectionById(std::int64_t id) {
    CountRead();
    const std::lock_guard<std::mutex> lock(mutex_);
    if (id < 1 || id > static_cast<std::int64_t>(rejections_.size())) {
        return std::nullopt;
    }
    return rejections_[static_cast<std::size_t>(id - 1)];
}

StoreStats MemoryShotStore::Stats() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

std::int64_t MemoryShotStore::DeleteReceivedBefore(std::int64_t cutoff_ms, int batch) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Rows are kept in the order received, so the oldest come first.
    std::vector<std::int64_t> gone;
    for (const Row& row : rows_) {
        if (row.shot.received_ms >= cutoff_ms || static_cast<int>(gone.size()) == batch) {
            break;
        }
        gone.push_back(row.shot.id);
    }
    const auto removed = std::remove_if(rows_.begin(), rows_.end(), [&](const Row& row) {
        const std::int64_t first = row.shot.repeat_of.value_or(row.shot.id);
        return std::find(gone.begin(), gone.end(), row.shot.id) != gone.end() ||
               std::find(gone.begin(), gone.end(), first) != gone.end();
    });
    const auto count = static_cast<std::int64_t>(rows_.end() - removed);
    rows_.erase(removed, rows_.end());
    stats_.shots_removed += static_cast<std::uint64_t>(count);
    if (deletes_fail_partway) {
        throw StoreWriteError("the double was told to fail", count);
    }
    return count;
}

std::vector<ShotRecord> MemoryShotStore::records() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ShotRecord> records;
    for (const Row& row : rows_) {
        records.push_back(row.record);
    }
    return records;
}

}  // namespace hlx_service_test
