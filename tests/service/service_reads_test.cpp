// Reads off the front's threads, on a bounded pool, and the entity tags that
// let a poll of an unchanged answer be a 304 without reading the store.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "service/service_app_fixture.h"
#include "service/shot_messages.h"

namespace {

using namespace hlx_service;
using hlx_service_test::ServiceAppTest;
using namespace std::chrono_literals;

std::string FieldOf(const HttpAnswer& answer, const std::string& name) {
    for (const auto& [field, value] : answer.fields) {
        if (field == name) {
            return value;
        }
    }
    return "(none)";
}

HttpRequest GetOf(const std::string& target) {
    return {"GET", target, "", "", "127.0.0.5", "", ""};
}

TEST_F(ServiceAppTest, PostsAndHealthAreAnsweredWhileEveryReadWaitsAndPastTheQueueReadsAre503) {
    Build({}, nullptr, BayRule::kAny, {2, 2});
    store_.HoldReads();
    std::vector<std::future<HttpAnswer>> held;
    held.push_back(Send(GetOf("/api/bays")));
    held.push_back(Send(GetOf("/api/shots")));
    ASSERT_TRUE(store_.ReadsWaiting(2, 10s));
    held.push_back(Send(GetOf("/api/sessions?bay=Bay%207")));
    held.push_back(Send(GetOf("/api/rejections")));

    // Two reading, two queued: the next is turned away at once.
    const HttpAnswer busy = Ask("GET", "/api/shots.csv");
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(FieldOf(busy, "Retry-After"), "1");

    EXPECT_EQ(Post(shot_messages::kFullShot).status, 200);
    EXPECT_EQ(Ask("GET", "/healthz").status, 200);
    const std::string metrics = Ask("GET", "/metrics").body;
    EXPECT_NE(metrics.find("\nshot_service_refused_reads_total 1\n"), std::string::npos);
    EXPECT_NE(metrics.find("\n# TYPE shot_service_queued_reads gauge\n"), std::string::npos);
    EXPECT_NE(metrics.find("\nshot_service_queued_reads 2\n"), std::string::npos) << metrics;
    for (const std::future<HttpAnswer>& read : held) {
        EXPECT_EQ(read.wait_for(0s), std::future_status::timeout);
    }

    store_.LetReadsGo();
    for (std::future<HttpAnswer>& read : held) {
        ASSERT_EQ(read.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(read.get().status, 200);
    }
    EXPECT_NE(Ask("GET", "/metrics").body.find("\nshot_service_queued_reads 0\n"),
              std::string::npos);
}

// A streamed answer's later pieces (a CSV's next pages) are read on a read
// thread too, whatever the queue holds: the export is already under way.
TEST_F(ServiceAppTest, AStreamedReadsPiecesRunOnAReadThread) {
    Build({}, nullptr, BayRule::kAny, {1, 1});
    std::future<HttpAnswer> answered = Send(GetOf("/api/shots.csv"));
    ASSERT_EQ(answered.wait_for(10s), std::future_status::ready);
    HttpAnswer csv = answered.get();
    ASSERT_TRUE(csv.stream && csv.stream_runner);

    store_.HoldReads();
    std::future<HttpAnswer> held = Send(GetOf("/api/bays"));
    ASSERT_TRUE(store_.ReadsWaiting(1, 10s));
    std::future<HttpAnswer> queued = Send(GetOf("/api/bays"));
    EXPECT_EQ(Ask("GET", "/api/bays").status, 503);  // the queue is full
    std::promise<std::thread::id> ran;
    csv.stream_runner([&ran] { ran.set_value(std::this_thread::get_id()); });
    store_.LetReadsGo();
    std::future<std::thread::id> piece = ran.get_future();
    ASSERT_EQ(piece.wait_for(10s), std::future_status::ready);
    EXPECT_NE(piece.get(), std::this_thread::get_id());
    EXPECT_EQ(held.get().status, 200);
    EXPECT_EQ(queued.get().status, 200);
}

TEST_F(ServiceAppTest, AnUnchangedReadIs304WithoutReadingTheStoreAndAChangeIs200Again) {
    ASSERT_EQ(Post(shot_messages::kFullShot).status, 200);
    ASSERT_EQ(Ask("POST", kShotPath, "{}").status, 400);  // a refusal to list
    const struct {
        const char* target;
        bool coded;  // gzip-coded when the client takes it, so Vary
    } reads[] = {
        {"/api/shots?limit=5", true},        {"/api/shots.csv", false}, {"/api/bays", true},
        {"/api/sessions?bay=Bay%207", true}, {"/api/rejections", true}, {"/api/rejections/1", true},
    };
    for (const auto& read : reads) {
        const HttpAnswer first = Ask("GET", read.target);
        ASSERT_EQ(first.status, 200) << read.target;
        const std::string tag = FieldOf(first, "ETag");
        EXPECT_EQ(tag.rfind("W/\"", 0), 0u) << read.target << ": " << tag;

        const int reads_before = store_.reads();
        for (const std::string& asked : {tag, "\"other\", " + tag, tag.substr(2)}) {
            for (const char* method : {"GET", "HEAD"}) {
                const HttpAnswer again = Ask(method, read.target, {}, {}, "127.0.0.5", asked);
                EXPECT_EQ(again.status, 304) << read.target << " " << asked;
                EXPECT_EQ(again.body, "");
                EXPECT_EQ(FieldOf(again, "ETag"), tag);
                EXPECT_EQ(FieldOf(again, "Cache-Control"), "no-store");
                EXPECT_EQ(FieldOf(again, "Vary"), read.coded ? "Accept-Encoding" : "(none)");
            }
        }
        EXPECT_EQ(store_.reads(), reads_before) << read.target;

        for (const std::string& other :
             {std::string("W/\"other\""), std::string("W/"), tag + "x", "\"" + tag}) {
            EXPECT_EQ(Ask("GET", read.target, {}, {}, "127.0.0.5", other).status, 200)
                << read.target << " " << other;
        }
    }

    // The same query in another order is the same answer; another is not.
    const std::string five = FieldOf(Ask("GET", "/api/shots?limit=5&kind=shot"), "ETag");
    EXPECT_EQ(FieldOf(Ask("GET", "/api/shots?kind=shot&limit=5"), "ETag"), five);
    EXPECT_NE(FieldOf(Ask("GET", "/api/shots?kind=shot&limit=6"), "ETag"), five);
    EXPECT_NE(FieldOf(Ask("GET", "/api/shots.csv?kind=shot&limit=5"), "ETag"), five);

    // A shot, a refusal, the bays file read again: each is 200 with a new tag.
    const auto changes = [&](const std::string& target, const auto& change) {
        const std::string tag = FieldOf(Ask("GET", target), "ETag");
        change();
        const HttpAnswer after = Ask("GET", target, {}, {}, "127.0.0.5", tag);
        EXPECT_EQ(after.status, 200) << target;
        EXPECT_NE(FieldOf(after, "ETag"), tag) << target;
        EXPECT_NE(FieldOf(after, "ETag"), "(none)") << target;
    };
    changes("/api/bays", [&] {
        now_ms_ += 1000;
        Post(shot_messages::kPutt);
    });
    changes("/api/rejections", [&] { Ask("POST", kShotPath, "[]"); });
    changes("/api/bays", [&] { bays_.Replace({{"LM2-000777", "Bay 7"}}, {"Bay 9", "Bay 7"}); });
}

// "*" names any current answer of the target, so it is read: only one
// that would be a 200 is 304, with the tag the 200 would carry.
TEST_F(ServiceAppTest, IfNoneMatchStarIs304OnlyForATargetThatIsThere) {
    const std::string flying =  // a launch the model flies
        shot_messages::Replaced(shot_messages::kFullShot, "\"Elevation_DEG\":\"-0.000000\"",
                                "\"Elevation_DEG\":\"12.500000\"");
    ASSERT_EQ(Post(flying).status, 200);
    ASSERT_EQ(Ask("POST", kShotPath, "{}").status, 400);  // refusal 1
    const struct {
        const char* target;
        int status;
    } cases[] = {
        {"/api/rejections/1", 304},
        {"/api/shots/1/trajectory", 304},
        {"/api/shots?since=2020-01-01T00:00:00Z", 304},
        {"/api/rejections/999", 404},
        {"/api/shots/999/trajectory", 404},
        {"/api/shots?since=garbage", 400},
    };
    for (const auto& c : cases) {
        const HttpAnswer plain = Ask("GET", c.target);
        for (const std::string& asked : {std::string("*"), std::string("W/\"other\", *")}) {
            for (const char* method : {"GET", "HEAD"}) {
                const HttpAnswer answer = Ask(method, c.target, {}, {}, "127.0.0.5", asked);
                EXPECT_EQ(answer.status, c.status) << c.target << " " << asked << " " << method;
                EXPECT_EQ(FieldOf(answer, "ETag"), FieldOf(plain, "ETag")) << c.target;
            }
        }
        EXPECT_EQ(plain.status, c.status == 304 ? 200 : c.status) << c.target;
    }
}

// The page, the description, health and metrics are whole answers too, but
// not the store's: none of them carries a tag, a query they ignore or not.
TEST_F(ServiceAppTest, OnlyAStoreReadsWholeAnswerCarriesATag) {
    ASSERT_EQ(Post(shot_messages::kFullShot).status, 200);
    for (const char* target : {"/", "/api/openapi.json", "/healthz", "/metrics", "/?bay=Bay%207",
                               "/api/openapi.json?v=2"}) {
        const HttpAnswer answer = Ask("GET", target);
        ASSERT_EQ(answer.status, 200) << target;
        EXPECT_EQ(FieldOf(answer, "ETag"), "(none)") << target;
    }
    // A store that cannot tell a change without reading (other instances
    // may write it): no tag, and every poll is read.
    const std::string tag = FieldOf(Ask("GET", "/api/bays"), "ETag");
    store_.marks_unknown = true;
    const int reads_before = store_.reads();
    const HttpAnswer answer = Ask("GET", "/api/bays", {}, {}, "127.0.0.5", tag);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(FieldOf(answer, "ETag"), "(none)");
    EXPECT_EQ(store_.reads(), reads_before + 1);
    store_.reads_fail = true;
    EXPECT_EQ(FieldOf(Ask("GET", "/api/bays"), "ETag"), "(none)");
}

// A store read that is not answered 200 carries no tag: a refusal or a
// missing target is no answer to keep.
TEST_F(ServiceAppTest, AStoreReadAnsweredOtherThan200CarriesNoTag) {
    ASSERT_EQ(Post(shot_messages::kFullShot).status, 200);
    const struct {
        const char* target;
        int status;
    } reads[] = {
        {"/api/shots?limit=0", 400}, {"/api/shots/9/trajectory", 404}, {"/api/rejections/1", 404}};
    for (const auto& read : reads) {
        const HttpAnswer answer = Ask("GET", read.target);
        ASSERT_EQ(answer.status, read.status) << read.target;
        EXPECT_EQ(FieldOf(answer, "ETag"), "(none)") << read.target;
    }
}

}  // namespace
