// The SQLite store through its interface: typed columns, filters and pages,
// the repeat rule, group commit under concurrent inserts, per-bay figures,
// refusals, closing.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "service/flight_fixture.h"
#include "shot_flight.h"
#include "shot_store.h"
#include "sqlite/handles.h"
#include "sqlite/inserts.h"
#include "sqlite/store.h"
#include "store_fixtures.h"
#include "stored_members.h"
#include "support/locale_guard.h"

namespace {

namespace fs = std::filesystem;
using hlx_service::InsertOutcome;
using hlx_service::InsertResult;
using hlx_service::ShotQuery;
using hlx_service::ShotStore;
using store_fixtures::InsertAndWait;
using store_fixtures::MakeShot;
using store_fixtures::Members;

// Exercises the SQLite shot store through its public calls, plus a few writer pieces used
// directly. Each test opens a store, either in memory or in a file in a temporary folder. It
// inserts shots built by MakeShot, mostly waiting for each answer with InsertAndWait, then checks
// what Shots, Bays, Stats, Rejections and RejectionById return. Inserts are answered by callback
// from a writer that commits queued work in batches, so a test either waits for the answer or
// polls until a row shows. Ids flattens a page into its ids, so each case compares one ordered
// list, newest first.
std::vector<std::int64_t> Ids(const hlx_service::ShotPage& page) {
    std::vector<std::int64_t> ids;
    for (const auto& shot : page.shots) {
        ids.push_back(shot.id);
    }
    return ids;
}

// Every number member of a message, with a distinct value each, and the
// value it stands for. Written before any locale changes.
std::pair<Members, std::vector<double>> AllNumbers() {
    // Algorithm gets integer text because the raw check below expects SQLite to hold that column
    // as integer. Every other real member gets a value stepping by 1.5 from -3.25 (-3.25, -1.75,
    // -0.25, ...), so two swapped columns could not pass. The order follows StoredMembers, which
    // the first test relies on when it compares values by index.
    Members numbers;
    std::vector<double> values;
    double value = -3.25;
    for (const auto& member : hlx_service::StoredMembers()) {
        if (member.key == "Algorithm") {
            numbers.emplace_back("Algorithm", "254");
            values.push_back(254);
        } else if (member.type == hlx_service::ColumnType::kReal) {
            // std::to_string formats like printf's %f, whose decimal point follows the C locale,
            // so calling it after the locale change would write commas.
            numbers.emplace_back(std::string(member.key), std::to_string(value));
            values.push_back(value);
            value += 1.5;
        }
    }
    return {numbers, values};
}

TEST(ShotStore, KeepsEveryMemberTypedAndAbsentOnesNull) {
    store_fixtures::TempFolder folder;
    const auto file = folder.path() / "shots.db";
    // Taken before the locale switch so every text keeps a dot.
    const auto [all, all_values] = AllNumbers();
    const hlx_test::LocaleGuard locale;
    // A decimal comma in the process locale must not change what numbers read as.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    {
        // The "sqlite:" prefix names a file path; the inner block ends this store before the file
        // is reopened raw below.
        auto store = hlx_service::OpenShotStore("sqlite:" + file.string());
        // One shot carries every number member and a bay label; the other carries only a ball
        // speed, is a putt and has no bay.
        const auto full = InsertAndWait(*store, MakeShot("SN-1", 1000, all, false, "Bay 1"));
        const auto sparse =
            InsertAndWait(*store, MakeShot("SN-2", 2000, {{"BallSpeed_MS", "-0.500000"}}, true));
        ASSERT_EQ(full.outcome, InsertOutcome::kStored) << full.error;
        ASSERT_EQ(sparse.outcome, InsertOutcome::kStored) << sparse.error;

        ShotQuery query;
        const auto page = store->Shots(query);
        ASSERT_EQ(page.shots.size(), 2u);
        // Shots lists newest first, so the second insert is at index 0.
        const auto& b = page.shots[0];  // newest first
        EXPECT_EQ(b.id, sparse.id);
        EXPECT_TRUE(b.putt);
        // A shot sent without a bay comes back with no bay at all, not an empty label.
        EXPECT_FALSE(b.bay);
        // Only members present in the message come back, so absent members stay null rather than
        // reading as zero.
        ASSERT_EQ(b.values.size(), 1u);
        // Under the comma locale, a locale-aware parse of "-0.500000" would read only "-0", so
        // this checks that the store reads numbers whatever the locale.
        EXPECT_EQ(b.values[0], (std::pair<std::string, double>{"BallSpeed_MS", -0.5}));

        const auto& a = page.shots[1];
        EXPECT_EQ(a.id, full.id);
        // Apart from serial, time and bay, these texts are the ones MakeShot writes into its
        // shots; each must return unchanged in its own field.
        EXPECT_EQ(a.received_ms, 1000);
        EXPECT_EQ(a.from, "192.0.2.7");
        EXPECT_EQ(a.bay, std::optional<std::string>("Bay 1"));
        EXPECT_FALSE(a.putt);
        EXPECT_FALSE(a.repeat_of);
        EXPECT_EQ(a.device_type, "LM-2");
        EXPECT_EQ(a.device_serial, "SN-1");
        EXPECT_EQ(a.firmware, "1.2.3.7");
        EXPECT_EQ(a.hardware, "HW-B");
        EXPECT_EQ(a.company, "Corvantis Zizere");
        EXPECT_EQ(a.facility, "Corvantis Range");
        EXPECT_EQ(a.bay_id, "10");
        EXPECT_EQ(a.session_guid, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
        EXPECT_EQ(a.caller_application, "SDK");
        // Values keep StoredMembers order, which is why index i of all lines up with index i of
        // a.values.
        ASSERT_EQ(a.values.size(), all.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(a.values[i].first, all[i].first);
            EXPECT_EQ(a.values[i].second, all_values[i]) << all[i].first;
        }
        // Closed before the block ends so the writer is done with the file before the raw
        // connection opens it.
        store->Close();
    }
    // Back to the C locale, so the raw checks below do not depend on the comma locale.
    std::setlocale(LC_ALL, "C");

    // The column types as SQLite holds them.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const hlx_service::SqliteDb db(raw);
    const auto stmt = hlx_service::PrepareSqlite(
        db.get(),
        "SELECT typeof(\"BallSpeed_MS\"), typeof(\"Algorithm\"), typeof(\"ClubSpeed_MS\"),"
        " typeof(\"DeviceSerialNumber\"), typeof(bay), typeof(repeat_of) FROM shots ORDER BY id");
    // Rows in id order. The full shot has an integer Algorithm and a text bay. The sparse shot has
    // only its ball speed, so the rest are null. repeat_of is null in both rows because their
    // serials differ.
    const std::vector<std::vector<std::string>> expected = {
        {"real", "integer", "real", "text", "text", "null"},
        {"real", "null", "null", "text", "null", "null"}};
    for (const auto& row : expected) {
        ASSERT_TRUE(hlx_service::StepSqlite(stmt.get()));
        for (std::size_t c = 0; c < row.size(); ++c) {
            // The column index is streamed so that a mismatch names the column.
            EXPECT_EQ(hlx_service::ColumnText(stmt.get(), static_cast<int>(c)), row[c]) << c;
        }
    }
    // The token is in no column and nowhere in the file.
    EXPECT_EQ(store_fixtures::ReadBytes(file).find(store_fixtures::kToken), std::string::npos);
}

// The rows of the filter table: serial, time, bay, putt.
struct Row {
    const char* serial;
    // Time in milliseconds; the rows ascend in time, so ids 1 to 6 follow the same order.
    std::int64_t at;
    // No label means the store groups the row under its serial as the bay.
    std::optional<std::string> bay;
    bool putt;
};

class ShotFilters : public ::testing::Test {
  protected:
    // Six stored shots get ids 1 to 6, each with its own ball speed, so no two bodies match and
    // none counts as a repeat by accident.
    void SetUp() override {
        const Row rows[] = {
            {"A", 1000, "Bay 1", false},  // id 1
            {"A", 2000, "Bay 1", true},   // id 2
            {"B", 3000, std::nullopt, false}, {"B", 4000, std::nullopt, true},
            {"C", 5000, "Bay 1", false},  // a second device on the same bay
            {"B", 6000, std::nullopt, false},
        };
        // Rises by 1 per row: 10 for id 1 up to 15 for id 6, which the repeat below reuses.
        double speed = 10;
        for (const Row& row : rows) {
            const auto result = InsertAndWait(
                *store_, MakeShot(row.serial, row.at, {{"BallSpeed_MS", std::to_string(speed)}},
                                  row.putt, row.bay));
            ASSERT_EQ(result.outcome, InsertOutcome::kStored);
            speed += 1;
        }
        // id 7: a repeat of id 6.
        const auto repeat = InsertAndWait(
            *store_, MakeShot("B", 6500, {{"BallSpeed_MS", std::to_string(15.0)}}, false));
        // The repeat (serial B, speed 15, 6500 ms, 500 ms after id 6) still takes id 7. That id
        // shows only in queries that ask for repeats.
        ASSERT_EQ(repeat.outcome, InsertOutcome::kRepeat);
    }

    // Initialised per fixture instance, so each test gets its own empty in-memory database.
    std::unique_ptr<ShotStore> store_ = hlx_service::OpenShotStore("sqlite::memory:");
};

TEST_F(ShotFilters, EachFilterAloneAndTogether) {
    struct Case {
        const char* name;
        ShotQuery query;
        std::vector<std::int64_t> ids;
    };
    // Builds a query by applying one change to a default ShotQuery.
    auto q = [](auto change) {
        ShotQuery query;
        change(query);
        return query;
    };
    // Traced against SetUp. Repeats are hidden unless asked for, so "all" lacks 7. B has no label,
    // so its serial acts as its bay: ids 3, 4 and 6. A has a label, so bay "A" matches nothing.
    // since 4000 keeps 4 to 6, and until 3000 keeps 1 and 2. "together" keeps 3 (3000), 6 and the
    // repeat 7 (6500), but drops the putt 4.
    const Case cases[] = {
        {"all", ShotQuery{}, {6, 5, 4, 3, 2, 1}},
        {"with repeats", q([](ShotQuery& s) { s.repeats = true; }), {7, 6, 5, 4, 3, 2, 1}},
        {"bay label", q([](ShotQuery& s) { s.bay = "Bay 1"; }), {5, 2, 1}},
        {"unmapped serial as bay", q([](ShotQuery& s) { s.bay = "B"; }), {6, 4, 3}},
        {"serial of a mapped device is no bay", q([](ShotQuery& s) { s.bay = "A"; }), {}},
        {"device", q([](ShotQuery& s) { s.device = "A"; }), {2, 1}},
        {"putts", q([](ShotQuery& s) { s.putt = true; }), {4, 2}},
        {"shots", q([](ShotQuery& s) { s.putt = false; }), {6, 5, 3, 1}},
        {"since is inclusive", q([](ShotQuery& s) { s.since_ms = 4000; }), {6, 5, 4}},
        {"until is exclusive", q([](ShotQuery& s) { s.until_ms = 3000; }), {2, 1}},
        {"before", q([](ShotQuery& s) { s.before_id = 4; }), {3, 2, 1}},
        {"limit", q([](ShotQuery& s) { s.limit = 2; }), {6, 5}},
        {"no limit left", q([](ShotQuery& s) { s.limit = 0; }), {}},
        {"together",
         q([](ShotQuery& s) {
             s.bay = "B";
             s.putt = false;
             s.since_ms = 3000;
             s.until_ms = 7000;
             s.repeats = true;
         }),
         {7, 6, 3}},
        {"nothing matches", q([](ShotQuery& s) { s.device = "Z"; }), {}},
    };
    // Comparing the full list checks membership and newest-first order at once.
    for (const Case& c : cases) {
        EXPECT_EQ(Ids(store_->Shots(c.query)), c.ids) << c.name;
    }
}

// For each limit, pages are walked by feeding next into before_id until next is absent. The
// 20-page cap ends a walk whose next never clears. Limits 6 and 7 sit around the seven rows: with
// 7, one page holds all and next must be absent; with 6, the second page holds only id 1.
TEST_F(ShotFilters, PagesWalkEveryShotOnceWithNextOnlyWhileMoreRemain) {
    for (const int limit : {1, 2, 3, 6, 7}) {
        std::vector<std::int64_t> walked;
        ShotQuery query;
        query.limit = limit;
        query.repeats = true;
        for (int pages = 0; pages < 20; ++pages) {
            const auto page = store_->Shots(query);
            EXPECT_LE(page.shots.size(), static_cast<std::size_t>(limit));
            const auto ids = Ids(page);
            walked.insert(walked.end(), ids.begin(), ids.end());
            if (!page.next) {
                break;
            }
            // next is the last, oldest id on the page; before_id excludes it, so the next page
            // starts just below it.
            EXPECT_EQ(*page.next, ids.back());
            query.before_id = page.next;
        }
        // Every id once, in order, proves no overlap or gap at page edges.
        EXPECT_EQ(walked, (std::vector<std::int64_t>{7, 6, 5, 4, 3, 2, 1})) << limit;
    }
}

// Each case opens a fresh store so it sees only its own two shots. The window is inclusive: 180000
// ms after the first shot is a repeat, 180001 is not.
TEST(ShotStoreRepeats, SameBodySameSerialWithinThreeMinutesOfTheFirst) {
    struct Case {
        const char* name;
        std::int64_t second_at;
        const char* second_serial;
        const char* second_speed;
        bool repeat;
    };
    const Case cases[] = {
        {"at once", 100'000, "SN", "50.000000", true},
        {"three minutes on", 100'000 + 180'000, "SN", "50.000000", true},
        {"past three minutes", 100'000 + 180'001, "SN", "50.000000", false},
        {"another serial", 100'001, "SN-2", "50.000000", false},
        {"another body", 100'001, "SN", "50.000001", false},
    };
    for (const Case& c : cases) {
        auto store = hlx_service::OpenShotStore("sqlite::memory:");
        const auto first =
            InsertAndWait(*store, MakeShot("SN", 100'000, {{"BallSpeed_MS", "50.000000"}}));
        auto second_shot =
            MakeShot(c.second_serial, c.second_at, {{"BallSpeed_MS", c.second_speed}});
        // For another serial, the body is taken from a shot built with serial SN, so the bodies
        // match byte for byte and only the serial differs.
        if (std::string(c.second_serial) != "SN") {
            second_shot.body = MakeShot("SN", c.second_at, {{"BallSpeed_MS", c.second_speed}}).body;
        }
        const auto second = InsertAndWait(*store, second_shot);
        ASSERT_EQ(first.outcome, InsertOutcome::kStored) << c.name;
        EXPECT_EQ(second.outcome, c.repeat ? InsertOutcome::kRepeat : InsertOutcome::kStored)
            << c.name;
        // A repeat gets a new id of its own, never the first shot's.
        EXPECT_NE(second.id, first.id) << c.name;
        EXPECT_EQ(second.repeat_of, c.repeat ? std::optional<std::int64_t>(first.id) : std::nullopt)
            << c.name;
        const auto stats = store->Stats();
        // A repeat counts in repeats but not in shots_stored, and a default Shots query hides it.
        EXPECT_EQ(stats.repeats, c.repeat ? 1u : 0u) << c.name;
        EXPECT_EQ(stats.shots_stored, c.repeat ? 1u : 2u) << c.name;
        EXPECT_EQ(store->Shots({}).shots.size(), c.repeat ? 1u : 2u) << c.name;
    }
}

TEST(ShotStoreRepeats, TheWindowRunsFromTheFirstShotNotTheLastRepeat) {
    auto store = hlx_service::OpenShotStore("sqlite::memory:");
    const Members speed = {{"BallSpeed_MS", "50.000000"}};
    // Anchor at 0 ms.
    const auto first = InsertAndWait(*store, MakeShot("SN", 0, speed));
    // At 120000 ms it is within the window of the first shot.
    const auto again = InsertAndWait(*store, MakeShot("SN", 120'000, speed));
    // At 240000 ms it is 120 s after the repeat but 240 s after the first shot. Being stored shows
    // the window runs from the first shot, not from the repeat.
    const auto later = InsertAndWait(*store, MakeShot("SN", 240'000, speed));
    EXPECT_EQ(again.repeat_of, first.id);
    EXPECT_EQ(later.outcome, InsertOutcome::kStored);
}

TEST(ShotStoreRepeats, TwoEqualBodiesInOneBatchAreOneShot) {
    // The writer commits whatever is queued together; the repeat check must
    // see a shot of its own transaction that is not committed yet. The
    // transaction is the writer's own, run here on a store's schema, so that
    // both shots are in it whatever the timing.
    store_fixtures::TempFolder folder;
    const std::string file = (folder.path() / "shots.db").string();
    // Opening and closing a store leaves the schema in the file for the separate connection below.
    hlx_service::OpenShotStore("sqlite:" + file)->Close();
    const auto db = hlx_service::OpenSqlite({file, false}, false, 2000);
    const Members speed = {{"BallSpeed_MS", "61.000000"}};
    InsertResult a, b;
    {
        hlx_service::SqliteInserts inserts(db.get());
        // BEGIN IMMEDIATE takes the write lock at once, as a writer batch does; both AddShot calls
        // run before COMMIT.
        hlx_service::ExecSqlite(db.get(), "BEGIN IMMEDIATE");
        a = inserts.AddShot(MakeShot("SN", 1000, speed));
        // Same serial and body 1 ms later, so the second must be found as a repeat of a row not
        // yet committed.
        b = inserts.AddShot(MakeShot("SN", 1001, speed));
        hlx_service::ExecSqlite(db.get(), "COMMIT");
    }
    EXPECT_EQ(a.outcome, InsertOutcome::kStored);
    EXPECT_EQ(b.outcome, InsertOutcome::kRepeat);
    EXPECT_EQ(b.repeat_of, a.id);

    auto store = hlx_service::OpenShotStore("sqlite:" + file);
    ShotQuery with_repeats;
    with_repeats.repeats = true;
    // A default query hides the repeat. With repeats it is listed first, being the newer row.
    EXPECT_EQ(store->Shots({}).shots.size(), 1u);
    const auto all = store->Shots(with_repeats);
    ASSERT_EQ(all.shots.size(), 2u);
    EXPECT_EQ(all.shots[0].repeat_of, a.id);
}

TEST(ShotStoreConcurrency, EveryInsertAnsweredOnceWithItsOwnIdInSharedCommits) {
    store_fixtures::TempFolder folder;
    const std::string file = (folder.path() / "shots.db").string();
    hlx_service::SqliteWriterOptions options;
    // Long enough that the writer waits on the holder's exclusive lock instead of failing.
    options.busy_timeout_ms = 60'000;  // the writer waits out the lock below
    auto store = hlx_service::OpenSqliteShotStore(file, options);
    // 8 threads of 150 inserts give 1200 shots.
    constexpr int kThreads = 8, kPerThread = 150, kTotal = kThreads * kPerThread;

    std::mutex mutex;
    std::condition_variable changed;
    int answered = 0;
    // Per-shot answer counts catch doubled or lost answers, and the id set catches two answers
    // sharing an id. queued counts threads that have queued their first shot. All are guarded by
    // mutex.
    std::vector<int> calls(kTotal, 0);
    std::set<std::int64_t> ids;
    std::vector<InsertOutcome> outcomes(kTotal);
    int queued = 0;

    // Another connection holds the database until every thread has queued a
    // shot, so the writer's first transaction waits and the shots queued
    // meanwhile share a commit whatever the timing; the rest race the writer.
    const auto holder = hlx_service::OpenSqlite({file, false}, false, 0);
    // The holder's exclusive transaction blocks the writer's first commit until the rollback
    // below.
    hlx_service::ExecSqlite(holder.get(), "BEGIN EXCLUSIVE");
    // Queued first, so the writer stalls on this shot. Its answer is ignored, but it is why the
    // stats below expect kTotal + 1.
    store->Insert(MakeShot("GATE", 0, {}), [](InsertResult) {});

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop variable moves on; the rest is shared by
        // reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // n runs 0 to 1199 and indexes the per-shot vectors. As the ball speed it also
                // makes every body differ, so no shot counts as a repeat.
                const int n = t * kPerThread + i;
                store->Insert(MakeShot("SN-" + std::to_string(t), 1000 + i,
                                       {{"BallSpeed_MS", std::to_string(n)}}),
                              [&, n](InsertResult r) {
                                  const std::lock_guard<std::mutex> lock(mutex);
                                  ++calls[static_cast<std::size_t>(n)];
                                  outcomes[static_cast<std::size_t>(n)] = r.outcome;
                                  ids.insert(r.id);
                                  ++answered;
                                  changed.notify_all();
                              });
                // After a thread queues its first shot it reports in; once all have, the main
                // thread releases the lock.
                if (i == 0) {
                    const std::lock_guard<std::mutex> lock(mutex);
                    ++queued;
                    changed.notify_all();
                }
            }
        });
    }
    // Reads beside the writer: each page newest first, none failing.
    std::atomic<bool> reading{true};
    // Counts pages whose ids are not in descending order.
    std::atomic<int> pages_out_of_order{0};
    std::thread reader([&] {
        ShotQuery query;
        query.limit = 50;
        while (reading) {
            const auto page = Ids(store->Shots(query));
            // Read backwards, a newest-first page must ascend.
            if (!std::is_sorted(page.rbegin(), page.rend())) {
                ++pages_out_of_order;
            }
            // Called only to run the bay query beside the writes; its result is not checked.
            store->Bays({});
        }
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waits up to 60 s for every thread to have queued while the writer is still blocked.
        ASSERT_TRUE(
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return queued >= kThreads; }));
    }
    // Releasing the lock lets the writer's waiting transaction commit everything queued so far
    // together.
    hlx_service::ExecSqlite(holder.get(), "ROLLBACK");
    for (auto& thread : threads) {
        thread.join();
    }
    bool all_answered = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Up to 120 s for all 1200 answers.
        all_answered =
            changed.wait_for(lock, std::chrono::seconds(120), [&] { return answered >= kTotal; });
    }
    // The reader stops only once all answers are in, so it ran throughout the writes.
    reading = false;
    reader.join();
    ASSERT_TRUE(all_answered);
    EXPECT_EQ(pages_out_of_order.load(), 0);
    store->Close();  // no answer arrives after this
    const std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(answered, kTotal);
    // Each callback ran exactly once.
    EXPECT_TRUE(std::all_of(calls.begin(), calls.end(), [](int c) { return c == 1; }));
    EXPECT_TRUE(std::all_of(outcomes.begin(), outcomes.end(),
                            [](InsertOutcome o) { return o == InsertOutcome::kStored; }));
    // 1200 distinct ids, so no two answers shared one.
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kTotal));
    const auto stats = store->Stats();
    // The extra one is the gate shot.
    EXPECT_EQ(stats.shots_stored, static_cast<std::uint64_t>(kTotal) + 1);
    EXPECT_EQ(stats.batched_shots, static_cast<std::uint64_t>(kTotal) + 1);
    EXPECT_GT(stats.batched_shots, stats.commits);  // a mean batch above one
    std::uint64_t in_buckets = 0;
    for (const auto count : stats.commit_latency) {
        in_buckets += count;
    }
    // Every commit lands in exactly one latency bucket.
    EXPECT_EQ(in_buckets, stats.commits);
}

// Population mean and standard deviation, as the store is to give them.
struct Figures {
    // A count of zero with mean and stddev zero stands for a measure with no values.
    std::int64_t count = 0;
    double mean = 0, stddev = 0;
};
// Two passes: the mean first, then the squared deviations divided by n, not n - 1. For {1, 3}:
// mean 2, squares 2, stddev sqrt(2 / 2) = 1.
Figures Compute(const std::vector<double>& values) {
    Figures f;
    f.count = static_cast<std::int64_t>(values.size());
    // Empty input returns zeros instead of dividing 0 by 0.
    if (values.empty()) {
        return f;
    }
    for (const double v : values) {
        f.mean += v;
    }
    f.mean /= static_cast<double>(values.size());
    double squares = 0;
    for (const double v : values) {
        squares += (v - f.mean) * (v - f.mean);
    }
    f.stddev = std::sqrt(squares / static_cast<double>(values.size()));
    return f;
}

// A bay's counts and times, the figures apart.
void ExpectBay(const hlx_service::BaySummary& bay, const hlx_service::BaySummary& expected) {
    // Every summary field except the two measure lists, which the tests check with tolerances.
    // Each failure names the bay.
    EXPECT_EQ(bay.bay, expected.bay);
    EXPECT_EQ(bay.mapped, expected.mapped) << expected.bay;
    EXPECT_EQ(bay.shots, expected.shots) << expected.bay;
    EXPECT_EQ(bay.putts, expected.putts) << expected.bay;
    EXPECT_EQ(bay.first_ms, expected.first_ms) << expected.bay;
    EXPECT_EQ(bay.last_ms, expected.last_ms) << expected.bay;
    EXPECT_EQ(bay.latest_ms, expected.latest_ms) << expected.bay;
}

TEST(ShotStore, KeepsTheFlightItIsGivenAndComputesAShotsNotComputedAtTheNextStart) {
    store_fixtures::TempFolder folder;
    const auto file = (folder.path() / "shots.db").string();
    const Members driver = {{"BallSpeed_MS", "70.000000"},
                            {"Elevation_DEG", "11.000000"},
                            {"BackSpin_RPM", "2800.000000"}};
    // Distinct arbitrary figures, so a kept flight cannot be mistaken for a recomputed one.
    const hlx_service::FlightFigures given{201.25, 230.5, 31.75, -4.5, -6.25, 6.75, 41.5};
    // Maps a present flight to its column values, so comparisons use the stored form.
    const auto flight_of = [](const hlx_service::StoredShot& shot) {
        return shot.flight ? std::optional(hlx_service::FlightColumnValues(*shot.flight))
                           : std::nullopt;
    };
    flight_fixture::LogLines log;
    std::int64_t computed_id = 0, unflown_id = 0, later_id = 0;
    {
        // The third argument carries a log sink. An empty log after this run shows nothing was
        // recomputed while the store ran.
        auto store = hlx_service::OpenSqliteShotStore(file, {}, {{}, log.Log()});
        auto computed = MakeShot("SN", 1000, driver);
        computed.flight = given;
        computed.flight_conditions = hlx_service::ConditionsText({});
        computed_id = InsertAndWait(*store, computed).id;
        auto putt = MakeShot("SN", 2000, {{"BallSpeed_MS", "2.000000"}}, true);
        // Goes through AddFlight, yet is expected to carry no flight, both now and after the
        // restart.
        hlx_service::AddFlight(putt, {});
        unflown_id = InsertAndWait(*store, putt).id;
        later_id = InsertAndWait(*store, MakeShot("SN", 3000, driver)).id;  // not computed

        const auto shots = flight_fixture::AllShots(*store);
        ASSERT_EQ(shots.size(), 3u);
        // AllShots lists in ascending id order (checked after the restart), so index 0 is the shot
        // given a flight.
        EXPECT_EQ(flight_of(shots[0]), hlx_service::FlightColumnValues(given));
        EXPECT_FALSE(shots[1].flight);
        // The store does not compute a missing flight when a shot is inserted.
        EXPECT_FALSE(shots[2].flight);
    }
    EXPECT_TRUE(log.lines.empty());
    // Only the shot stored without its flight is computed; the others keep theirs.
    auto store = hlx_service::OpenSqliteShotStore(file, {}, {{}, log.Log()});
    // On reopening, exactly one shot is recomputed.
    flight_fixture::ExpectRecomputeLines(log.lines, 1);
    const auto shots = flight_fixture::AllShots(*store);
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(shots[0].id, computed_id);
    EXPECT_EQ(flight_of(shots[0]), hlx_service::FlightColumnValues(given));
    EXPECT_EQ(shots[1].id, unflown_id);
    EXPECT_FALSE(shots[1].flight);
    EXPECT_EQ(shots[2].id, later_id);
    // The driver members' numbers (70 ball speed, 11 elevation, 2800 backspin) with the other
    // inputs zero and default conditions.
    const auto expected = hlx_service::ComputeFlight({70, 11, 0, 2800, 0}, {});
    ASSERT_TRUE(expected);
    EXPECT_EQ(flight_of(shots[2]),
              hlx_service::FlightColumnValues(hlx_service::FiguresOf(*expected)));
}

TEST(ShotStoreBays, FiguresPerBayLabelOrUnmappedSerial) {
    auto store = hlx_service::OpenShotStore("sqlite::memory:");
    // Bay 1 (two devices): shots with ball and club speed, one without club
    // speed; a putt. All but the third shot have flight. Serial U unmapped:
    // one shot. A repeat counts nowhere.
    const std::vector<std::pair<double, std::optional<double>>> bay1 = {
        {70.25, 40.5}, {65.5, 38.0}, {80.0, std::nullopt}, {1.0e6 + 0.5, 1.0e6}};
    std::vector<double> carry, total, offline;
    // Pre-incremented per shot, so Bay 1's shots land at 11000 to 14000 ms and its putt at 15000.
    std::int64_t at = 10'000;
    for (std::size_t i = 0; i < bay1.size(); ++i) {
        Members m = {{"BallSpeed_MS", std::to_string(bay1[i].first)}};
        if (bay1[i].second) {
            m.emplace_back("ClubSpeed_MS", std::to_string(*bay1[i].second));
        }
        // i % 2 alternates D2 and D1, so two devices share the label.
        auto shot = MakeShot(i % 2 ? "D1" : "D2", at += 1000, m, false, "Bay 1");
        // The third shot has no flight, so carry, total and offline each get three values while
        // ball speed gets four.
        if (i != 2) {
            const double d = static_cast<double>(i);
            // For i = 0, 1 and 3, carry is 150.25, 160.25 and 180.25.
            shot.flight = hlx_service::FlightFigures{
                150.25 + 10 * d, 171.5 + 12 * d, 30, 3 - 2 * d, 4 - 3 * d, 6.5, 45};
            shot.flight_conditions = "alt=0;t=25;rh=50;ground=medium";
            carry.push_back(shot.flight->carry_m);
            total.push_back(shot.flight->total_m);
            offline.push_back(shot.flight->offline_m);
        }
        ASSERT_EQ(InsertAndWait(*store, std::move(shot)).outcome, InsertOutcome::kStored);
    }
    // The putt goes only into putt counts and putt_measures, with its ball speed and flight total
    // distance.
    ASSERT_EQ(InsertAndWait(*store, MakeShot("D1", at += 1000,
                                             {{"BallSpeed_MS", "2.500000"},
                                              {"FlightTotalDistance_M", "3.250000"}},
                                             true, "Bay 1"))
                  .outcome,
              InsertOutcome::kStored);
    const std::int64_t bay1_last = at;
    // U's time is earlier than Bay 1's, yet U is listed second below.
    ASSERT_EQ(InsertAndWait(*store, MakeShot("U", 5'000, {{"BallSpeed_MS", "30.000000"}})).outcome,
              InsertOutcome::kStored);
    // Same serial and body 1 s later, so it is a repeat and leaves U at one shot with last_ms
    // 5000.
    ASSERT_EQ(InsertAndWait(*store, MakeShot("U", 6'000, {{"BallSpeed_MS", "30.000000"}})).outcome,
              InsertOutcome::kRepeat);

    const auto bays = store->Bays({});
    ASSERT_EQ(bays.size(), 2u);
    const auto& b = bays[0];
    // Four non-putt shots, one putt, first at 11000 ms, last and latest at 15000 including the
    // putt. The measure lists are checked apart.
    ExpectBay(b, {"Bay 1", true, 4, 1, 11'000, bay1_last, bay1_last, {}, {}});

    std::vector<double> ball, club;
    for (const auto& [speed, club_speed] : bay1) {
        // Round-tripping through to_string gives the six-decimal value the shot was actually sent
        // with, e.g. 1000000.5 becomes "1000000.500000".
        ball.push_back(std::stod(std::to_string(speed)));
        if (club_speed) {
            club.push_back(std::stod(std::to_string(*club_speed)));
        }
    }
    // Keys with no values, whether listed with {} or missing from this map, are expected with
    // count, mean and stddev zero.
    const std::map<std::string, Figures> shot_expected = {{"BallSpeed_MS", Compute(ball)},
                                                          {"ClubSpeed_MS", Compute(club)},
                                                          {"Efficiency", {}},
                                                          {"carryM", Compute(carry)},
                                                          {"totalM", Compute(total)},
                                                          {"offlineM", Compute(offline)}};
    // A fixed order: six message members, then the three flight figures. Every key is listed even
    // with no values.
    const std::vector<std::string> shot_keys = {
        "BallSpeed_MS", "ClubSpeed_MS", "Elevation_DEG", "Azimuth_DEG", "BackSpin_RPM",
        "SideSpin_RPM", "Efficiency",   "carryM",        "totalM",      "offlineM"};
    ASSERT_EQ(b.shot_measures.size(), shot_keys.size());
    for (std::size_t i = 0; i < shot_keys.size(); ++i) {
        const auto& m = b.shot_measures[i];
        EXPECT_EQ(m.key, shot_keys[i]);
        const auto found = shot_expected.find(m.key);
        const Figures f = found != shot_expected.end() ? found->second : Figures{};
        EXPECT_EQ(m.count, f.count) << m.key;
        // The tolerance scales with magnitude and never drops below 1e-6. For a ball-speed mean of
        // about 250054 it allows about 0.25.
        EXPECT_NEAR(m.mean, f.mean, 1e-6 * std::max(1.0, std::abs(f.mean))) << m.key;
        EXPECT_NEAR(m.stddev, f.stddev, 1e-6 * std::max(1.0, f.stddev)) << m.key;
    }
    // Putt figures use their own fixed two keys; U lists them too, with count zero.
    ASSERT_EQ(b.putt_measures.size(), 2u);
    EXPECT_EQ(b.putt_measures[0].key, "BallSpeed_MS");
    EXPECT_EQ(b.putt_measures[0].count, 1);
    EXPECT_DOUBLE_EQ(b.putt_measures[0].mean, 2.5);
    EXPECT_DOUBLE_EQ(b.putt_measures[0].stddev, 0.0);
    EXPECT_EQ(b.putt_measures[1].key, "FlightTotalDistance_M");
    // With one value, the mean is that value.
    EXPECT_DOUBLE_EQ(b.putt_measures[1].mean, 3.25);

    const auto& u = bays[1];
    // Unmapped, so U's serial is its bay name.
    ExpectBay(u, {"U", false, 1, 0, 5'000, 5'000, 5'000, {}, {}});
    EXPECT_EQ(u.shot_measures[0].count, 1);
    EXPECT_DOUBLE_EQ(u.shot_measures[0].mean, 30.0);
    EXPECT_EQ(u.putt_measures[0].count, 0);
}

TEST(ShotStoreRejections, KeepsTheNewestUpToTheBoundWithReasonsWhole) {
    hlx_service::SqliteWriterOptions options;
    options.rejection_limit = 5;
    auto store = hlx_service::OpenSqliteShotStore(":memory:", options);
    for (int i = 0; i < 8; ++i) {
        hlx_service::Rejection r;
        r.received_ms = 1000 + i;
        r.from = "198.51.100." + std::to_string(i);
        r.status = 400 + 10 * i;  // never 403: those are kept apart
        r.reasons = {"reason " + std::to_string(i), "a \"quoted\", two-line\nreason"};
        r.body = "{\"n\":" + std::to_string(i) + "}";
        store->AddRejection(r);
    }
    // Refusals queued before a shot are committed no later than it.
    ASSERT_EQ(InsertAndWait(*store, MakeShot("SN", 0, {})).outcome, InsertOutcome::kStored);
    // Asking for 100 is more than the five kept, so all five come back, newest first.
    const auto kept = store->Rejections(100);
    ASSERT_EQ(kept.size(), 5u);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        // k = 0 is the last added (i = 7), and k = 4 is i = 3.
        const int i = 7 - static_cast<int>(k);
        EXPECT_EQ(kept[k].received_ms, 1000 + i);
        EXPECT_EQ(kept[k].from, "198.51.100." + std::to_string(i));
        EXPECT_EQ(kept[k].status, 400 + 10 * i);
        EXPECT_EQ(kept[k].reasons, (std::vector<std::string>{"reason " + std::to_string(i),
                                                             "a \"quoted\", two-line\nreason"}));
        EXPECT_EQ(kept[k].body, "{\"n\":" + std::to_string(i) + "}");
        if (k > 0) {
            // Ids fall as the list goes back in time.
            EXPECT_LT(kept[k].id, kept[k - 1].id);
        }
    }
    // The argument caps the list length.
    EXPECT_EQ(store->Rejections(2).size(), 2u);
    // Refusals are no shots.
    EXPECT_EQ(store->Stats().shots_stored, 1u);
}

TEST(ShotStoreRejections, KeepsTheNewest10000ByDefault) {
    auto store = hlx_service::OpenShotStore("sqlite::memory:");
    constexpr int kAdded = 10'001;
    // received_ms runs 1000 to 11000.
    for (int i = 0; i < kAdded; ++i) {
        hlx_service::Rejection r;
        r.received_ms = 1000 + i;
        r.status = 400;
        r.reasons = {"reason"};
        store->AddRejection(r);
    }
    // The writer takes them a batch at a time: wait for the last one.
    std::vector<hlx_service::Rejection> kept;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Asks for twice as many as were added, so a cap from the argument cannot hide extra rows.
        kept = store->Rejections(2 * kAdded);
    } while ((kept.empty() || kept.front().received_ms != 1000 + kAdded - 1) &&
             std::chrono::steady_clock::now() < deadline);
    // Exactly 10000 remain: 1001 to 11000, with the first one dropped.
    ASSERT_EQ(kept.size(), 10'000u);
    EXPECT_EQ(kept.front().received_ms, 1000 + kAdded - 1);
    EXPECT_EQ(kept.back().received_ms, 1000 + 1);  // the first one is gone
}

// A list holds each body's first 200 characters (not bytes: a character is
// never cut) and the whole body's length; the id gives the whole.
TEST(ShotStoreRejections, ListsHeadsAndGivesTheWholeBodyById) {
    auto store = hlx_service::OpenSqliteShotStore(":memory:", {});
    hlx_service::Rejection r;
    r.status = 400;
    r.reasons = {"why"};
    std::string body;
    // 150 repetitions make 450 bytes and 300 characters. The first 200 characters are 100
    // repetitions, or 300 bytes, hence substr(0, 300).
    for (int i = 0; i < 150; ++i) {
        body += "a\xc3\xa9";  // "aé": 3 bytes, 2 characters
    }
    r.body = body;
    store->AddRejection(r);
    // Waiting on a shot ensures the earlier refusal is committed before it is read.
    ASSERT_EQ(InsertAndWait(*store, MakeShot("SN", 0, {})).outcome, InsertOutcome::kStored);
    const auto listed = store->Rejections(10);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].body, body.substr(0, 300));
    EXPECT_EQ(listed[0].body_bytes, 450);
    const auto whole = store->RejectionById(listed[0].id);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->body, body);
    EXPECT_EQ(whole->body_bytes, 450);
    EXPECT_EQ(whole->reasons, r.reasons);
    // No refusal has the next id, so the lookup comes back empty.
    EXPECT_FALSE(store->RejectionById(listed[0].id + 1));
}

// A flood of junk cannot push out the refused tokens, nor they the junk.
TEST(ShotStoreRejections, Keeps403sApartFromTheOtherRefusals) {
    hlx_service::SqliteWriterOptions options;
    options.rejection_limit = 3;
    auto store = hlx_service::OpenSqliteShotStore(":memory:", options);
    // Indexes 0 to 11. The 403s are at 0, 1, 8, 10 and 11, and the newest three are 8, 10 and 11.
    // The others are at 2 to 7 and 9, and the newest three are 6, 7 and 9. Merged newest first:
    // 11, 10, 9, 8, 7, 6.
    const int statuses[] = {403, 403, 400, 400, 400, 413, 400, 400, 403, 400, 403, 403};
    for (std::size_t i = 0; i < std::size(statuses); ++i) {
        hlx_service::Rejection r;
        r.received_ms = 1000 + static_cast<std::int64_t>(i);
        r.status = statuses[i];
        r.body = std::to_string(i);
        store->AddRejection(r);
        // Waits after indexes 3, 7 and 11, so refusals commit in three batches of four.
        if (i % 4 == 3) {  // several batches, each trimmed
            ASSERT_EQ(InsertAndWait(*store, MakeShot("SN" + std::to_string(i), 0, {})).outcome,
                      InsertOutcome::kStored);
        }
    }
    std::vector<std::string> kept;
    for (const auto& r : store->Rejections(100)) {
        // Status and body together show which group each kept refusal came from.
        kept.push_back(std::to_string(r.status) + "#" + r.body);
    }
    EXPECT_EQ(kept,
              (std::vector<std::string>{"403#11", "403#10", "400#9", "403#8", "400#7", "400#6"}));
}

TEST(ShotStoreClose, AnswersWhatIsQueuedThenRefusesNewShots) {
    auto store = hlx_service::OpenShotStore("sqlite::memory:");
    std::atomic<int> stored{0};
    // Queued without waiting, so most answers are still pending when Close is called.
    for (int i = 0; i < 50; ++i) {
        store->Insert(MakeShot("SN", i, {{"BallSpeed_MS", std::to_string(i)}}),
                      [&stored](InsertResult r) {
                          if (r.outcome == InsertOutcome::kStored) {
                              ++stored;
                          }
                      });
    }
    store->Close();
    // Close returns only once every queued shot has been answered as stored.
    EXPECT_EQ(stored.load(), 50);
    const auto late = InsertAndWait(*store, MakeShot("SN", 99, {}));
    // A shot after Close is still answered, as unavailable with an error text.
    EXPECT_EQ(late.outcome, InsertOutcome::kUnavailable);
    EXPECT_FALSE(late.error.empty());
    store->Close();  // a second close is harmless
}

TEST(ShotStoreOpen, NamesAndHealth) {
    auto memory = hlx_service::OpenShotStore("sqlite::memory:");
    // A freshly opened store reports healthy.
    EXPECT_TRUE(memory->Healthy());
    // Two in-memory stores are two databases.
    auto other = hlx_service::OpenShotStore("sqlite::memory:");
    ASSERT_EQ(InsertAndWait(*memory, MakeShot("SN", 0, {})).outcome, InsertOutcome::kStored);
    // The other store sees nothing of the insert into the first.
    EXPECT_EQ(other->Shots({}).shots.size(), 0u);

    // An empty path after the prefix, another scheme, no prefix, an empty name and a folder that
    // does not exist must each throw StoreOpenError.
    for (const char* bad : {"sqlite:", "mysql://127.0.0.1:1/shots", "shots.db", "",
                            "sqlite:/nonexistent-folder-hlx/shots.db"}) {
        EXPECT_THROW(hlx_service::OpenShotStore(bad), hlx_service::StoreOpenError) << bad;
    }
}

TEST(ShotStoreOpen, ShotsOutliveTheStoreInAFile) {
    store_fixtures::TempFolder folder;
    const std::string database = "sqlite:" + (folder.path() / "shots.db").string();
    std::int64_t id = 0;
    {
        // The inner block destroys the store before it is reopened on the same file.
        auto store = hlx_service::OpenShotStore(database);
        id = InsertAndWait(*store, MakeShot("SN", 5, {{"BallSpeed_MS", "1.000000"}})).id;
    }
    auto store = hlx_service::OpenShotStore(database);
    const auto page = store->Shots({});
    ASSERT_EQ(page.shots.size(), 1u);
    EXPECT_EQ(page.shots[0].id, id);
    // The repeat rule reaches shots stored before the restart.
    EXPECT_EQ(InsertAndWait(*store, MakeShot("SN", 6, {{"BallSpeed_MS", "1.000000"}})).repeat_of,
              id);
}

// One store writes a file, under any of its names, until it closes.
TEST(ShotStoreOpen, ASecondWriterOfTheFileIsRefusedUntilTheFirstCloses) {
    store_fixtures::TempFolder folder;
    const fs::path file = folder.path() / "shots.db";
    const fs::path link = folder.path() / "link.db";
    // The first store holds the file for as long as it is open.
    auto first = hlx_service::OpenShotStore("sqlite:" + file.string());
    // Made after the first open, so the second name reaches the same file by another path.
    fs::create_symlink(file, link);
    for (const fs::path& name : {file, link}) {
        try {
            hlx_service::OpenShotStore("sqlite:" + name.string());
            ADD_FAILURE() << name << " opened twice";
        } catch (const hlx_service::StoreOpenError& error) {
            // The holder is this same process, so the message names the path as given and this
            // process's pid.
            EXPECT_EQ(std::string(error.what()),
                      "cannot open the shot store " + name.string() + ": another process (pid " +
                          std::to_string(getpid()) +
                          ") writes it; one shot-service writes a database file");
        }
    }
    first->Close();
    // Once the first store closes, a new one opens through the link and can write.
    auto second = hlx_service::OpenShotStore("sqlite:" + link.string());
    EXPECT_EQ(InsertAndWait(*second, MakeShot("SN", 5, {})).outcome, InsertOutcome::kStored);
}

// The write-ahead log is copied back into the database file while the store
// runs, not only when it closes: a store that is never restarted must not
// keep every shot in an ever longer log. What came after the last copy may
// stay in the log (less than the 1000 pages that ask for the next), so the
// file holds at least what was written past that.
TEST(ShotStoreLog, IsCopiedBackIntoTheFileWhileTheStoreRuns) {
    store_fixtures::TempFolder folder;
    const fs::path file = folder.path() / "shots.db";
    auto store = hlx_service::OpenShotStore("sqlite:" + file.string());
    // The size just after opening, which the copied data is measured against.
    const std::uintmax_t start = fs::file_size(file);
    // Bodies of 32 KiB: 200 shots are well past the log's 1000 pages.
    const std::string padding(32 * 1024, 'x');
    for (int i = 0; i < 200; ++i) {
        auto shot = MakeShot("SN", i, {{"BallSpeed_MS", std::to_string(i)}});
        shot.body += padding;
        ASSERT_EQ(InsertAndWait(*store, shot).outcome, InsertOutcome::kStored);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // 200 × 32768 = 6553600 bytes written, less 1000 pages of 4096 bytes (4096000) that may still
    // sit in the log, leaves at least 2457600 bytes that must reach the main file.
    const std::uintmax_t copied_at_least = 200 * padding.size() - 1000 * 4096;
    // Copying into the file may finish after the last answer, so the size is polled for up to 60
    // s.
    while (fs::file_size(file) < start + copied_at_least &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polls a file size
    }
    EXPECT_GE(fs::file_size(file), start + copied_at_least);
}

}  // namespace
