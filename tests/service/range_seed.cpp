#include "service/range_seed.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace shot_seed {

namespace {

constexpr std::int64_t kMinute = 60'000, kDay = 24 * 60 * kMinute;
constexpr std::int64_t kMinGap = 31 * kMinute;  // sessions are over 30 minutes apart
constexpr std::int64_t kMeanSpacing = 31'500;   // between a session's shots: 3 to 60 s
constexpr std::int64_t kMaxSpacing = 60'000;
constexpr std::int64_t kMeanSession = 50;  // shots: 20 to 80

std::int64_t Uniform(std::mt19937& random, std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
}

// The mean gap that spreads `shots` shots, in sessions, over `room` ms.
std::int64_t MeanGap(std::int64_t room, std::int64_t shots) {
    return (room - shots * kMeanSpacing) / (shots / kMeanSession + 1);
}

}  // namespace

struct RangeStream::Bay {
    std::mt19937 random;
    std::string label, serial;
    std::int64_t left = 0;  // shots still to play, re-posts not counted
    std::int64_t next_ms = 0;
    std::int64_t end_ms = 0;
    double repeat_share = 0;
    // The session under way.
    std::int64_t in_session = 0;
    bool putts = false;
    Club club = Club::kDriver;
    double azimuth = 0;
    std::optional<SeedShot> repost;  // the shot to post again next

    bool done() const { return left == 0 && !repost; }

    // The next shot; true when it opened a session.
    bool Next(SeedShot& shot, bool& repeat) {
        if (repost) {
            shot = std::move(*repost);
            shot.received_ms = next_ms;
            repost.reset();
            repeat = true;
            Advance();
            return false;
        }
        const bool opens = in_session == 0;
        if (opens) {
            Open();
        }
        repeat = false;
        shot.received_ms = next_ms;
        shot.serial = serial;
        shot.bay = label;
        shot.putt = putts;
        shot.values = putts ? PuttValues(random) : SwingValues(random, club, azimuth);
        --in_session;
        --left;
        if (std::uniform_real_distribution<double>(0, 1)(random) < repeat_share) {
            // Well inside the repeat window, so that the store sees a repeat.
            repost = shot;
            next_ms += Uniform(random, 1000, 150'000);
        } else {
            Advance();
        }
        return opens;
    }

  private:
    void Open() {
        std::int64_t size = Uniform(random, 20, 80);
        if (left - size < 20) {
            // Nothing shorter than 20 shots is left over for a last session.
            size = left <= 80 ? left : left - 20;
        }
        in_session = size;
        putts = Uniform(random, 0, 9) == 0;
        club = static_cast<Club>(Uniform(random, 0, 4));
        azimuth = std::uniform_real_distribution<double>(-3, 3)(random);
    }

    void Advance() {
        if (in_session > 0) {
            next_ms += Uniform(random, 3000, 60'000);
        } else if (left > 0) {
            // Spread what is left over the time left, so the history ends near
            // now whatever the draws before, and never leave less time than
            // the slowest play of what is left takes (the last gap draws up
            // to twice its mean).
            const std::int64_t room = end_ms - next_ms;
            const std::int64_t mean = std::max(kMinGap, MeanGap(room, left));
            const std::int64_t most = room - left * kMaxSpacing - (left / 20 + 1) * kMinGap;
            next_ms +=
                std::min(Uniform(random, kMinGap, 2 * mean - kMinGap), std::max(kMinGap, most));
        }
    }
};

bool RangeStream::Later::operator()(const Bay* a, const Bay* b) const {
    return a->next_ms > b->next_ms;
}

RangeStream::RangeStream(const RangePlan& plan) {
    if (plan.bays < 1 || plan.days < 1 || plan.shots < 0) {
        throw std::invalid_argument("a range needs a bay, a day and no negative count of shots");
    }
    const std::int64_t span = plan.days * kDay;
    const std::int64_t per_bay = plan.shots / plan.bays + 1;
    if (MeanGap(span, per_bay) < 2 * kMinGap) {
        throw std::invalid_argument(std::to_string(plan.shots) + " shots do not fit " +
                                    std::to_string(plan.bays) + " bays' sessions in " +
                                    std::to_string(plan.days) + " days: give more bays or days");
    }
    std::mt19937 seeds(plan.seed);
    for (int n = 1; n <= plan.bays; ++n) {
        auto bay = std::make_unique<Bay>();
        bay->random.seed(seeds());
        char label[16], serial[16];
        std::snprintf(label, sizeof label, "Bay %02d", n);
        std::snprintf(serial, sizeof serial, "LM2-%06d", n);
        bay->label = label;
        bay->serial = serial;
        bay->left = plan.shots / plan.bays + (n <= plan.shots % plan.bays ? 1 : 0);
        bay->end_ms = plan.now_ms;
        bay->repeat_share = plan.repeat_share;
        bay->next_ms = plan.now_ms - span + Uniform(bay->random, 0, MeanGap(span, bay->left));
        if (!bay->done()) {
            order_.push(bay.get());
        }
        bays_.push_back(std::move(bay));
    }
}

RangeStream::~RangeStream() = default;

bool RangeStream::Next(SeedShot& shot, bool& repeat) {
    if (order_.empty()) {
        return false;
    }
    Bay* const bay = order_.top();
    order_.pop();
    if (bay->Next(shot, repeat)) {
        ++sessions_;
    }
    if (!bay->done()) {
        order_.push(bay);
    }
    return true;
}

SeedCounts SeedRange(const std::string& database, const RangePlan& plan,
                     const std::function<void(const SeedCounts&)>& progress,
                     std::size_t in_flight) {
    const auto start = std::chrono::steady_clock::now();
    RangeStream stream(plan);
    std::mutex mutex;
    std::condition_variable answered;
    std::size_t waiting = 0;
    SeedCounts counts;
    std::string failure;
    const auto snapshot = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        SeedCounts now = counts;
        now.sessions = stream.sessions();
        now.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return now;
    };
    // Declared after what its answers touch, so that it ends first.
    const auto store = hlx_service::OpenShotStore(database);
    SeedShot shot;
    bool repeat = false;
    while (stream.Next(shot, repeat)) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            answered.wait(lock, [&] { return waiting < in_flight || !failure.empty(); });
            if (!failure.empty()) {
                break;
            }
            ++waiting;
            ++counts.shots;
            counts.putts += shot.putt ? 1 : 0;
        }
        store->Insert(SeedRecord(shot), [&](const hlx_service::InsertResult& result) {
            const std::lock_guard<std::mutex> lock(mutex);
            --waiting;
            if (result.outcome == hlx_service::InsertOutcome::kStored) {
                ++counts.stored;
            } else if (result.outcome == hlx_service::InsertOutcome::kRepeat) {
                ++counts.repeats;
            } else if (failure.empty()) {
                failure = "a shot was not stored: " + result.error;
            }
            answered.notify_all();
        });
        if (progress && counts.shots % 1'000'000 == 0) {
            progress(snapshot());
        }
    }
    store->Close();  // commits what is queued and answers it
    {
        std::unique_lock<std::mutex> lock(mutex);
        answered.wait(lock, [&] { return waiting == 0; });
        if (!failure.empty()) {
            throw std::runtime_error(failure);
        }
    }
    return snapshot();
}

}  // namespace shot_seed
