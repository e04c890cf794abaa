// The service as main wires it, asked through RequestHandler::Handle, with
// a test double for the store.
#ifndef HLX_TESTS_SERVICE_SERVICE_APP_FIXTURE_H
#define HLX_TESTS_SERVICE_SERVICE_APP_FIXTURE_H

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "memory_shot_store.h"
#include "service_app.h"

namespace hlx_service_test {

using namespace std::chrono_literals;
using nlohmann::json;

inline constexpr std::int64_t kStart = 1797140102123;  // 2026-12-13T05:35:02.123Z
inline constexpr char kJson[] = "application/json";

// The service as main wires it, with the double for a store, a clock the
// test moves and the log written to a temporary file.
class ServiceAppTest : public ::testing::Test {
  protected:
    void Build(PostAnswers answers = {}, const InForce<AcceptedTokens>* tokens = nullptr,
               BayRule bay_rule = BayRule::kAny, ReadSettings reads = {}) {
        app_.reset();
        intake_.emplace(
            store_, tokens, bays_, log_, answers, [this] { return now_ms_; }, conditions_,
            bay_rule);
        app_.emplace(store_, counters_, *intake_, nullptr, reads);
    }
    void SetUp() override { Build(); }
    // A held read would keep the app from ending.
    void TearDown() override {
        store_.LetReadsGo();
        std::fclose(log_file_);
    }

    // The answer, once it comes (a read's comes from a read thread).
    HttpAnswer Ask(const std::string& method, const std::string& target,
                   const std::string& body = {}, const std::string& content_type = kJson,
                   const std::string& from = "127.0.0.5", const std::string& if_none_match = {}) {
        std::future<HttpAnswer> answered =
            Send({method, target, content_type, body, from, {}, if_none_match});
        if (answered.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << method << " " << target << ": no answer";
            return {};
        }
        std::optional<HttpAnswer> got = answered.get();
        if (got && got->stream) {
            // As the front sends it: piece by piece until an empty one.
            for (std::string piece = got->stream(); !piece.empty(); piece = got->stream()) {
                got->body += piece;
                ++pieces_;
            }
            got->stream = nullptr;
        }
        return got.value_or(HttpAnswer{});
    }

    // Sends a request; the future holds its answer. A second answer fails.
    std::future<HttpAnswer> Send(HttpRequest request) {
        auto promise = std::make_shared<std::promise<HttpAnswer>>();
        std::future<HttpAnswer> answered = promise->get_future();
        auto calls = std::make_shared<std::atomic<int>>(0);
        const std::string what = request.method + " " + request.target;
        app_->Handle(std::move(request), [promise, calls, what](HttpAnswer answer) {
            if (calls->fetch_add(1) == 0) {
                promise->set_value(std::move(answer));
            } else {
                ADD_FAILURE() << what << ": answered twice";
            }
        });
        return answered;
    }

    HttpAnswer Post(const std::string& body) { return Ask("POST", kShotPath, body); }

    json Get(const std::string& target) {
        const HttpAnswer answer = Ask("GET", target);
        EXPECT_EQ(answer.status, 200) << target << ": " << answer.body;
        EXPECT_EQ(answer.content_type, "application/json; charset=utf-8");
        return json::parse(answer.body);
    }

    std::string Log() const {
        std::fflush(log_file_);
        std::rewind(log_file_);
        std::string text;
        for (int c = 0; (c = std::fgetc(log_file_)) != EOF;) {
            text += static_cast<char>(c);
        }
        return text;
    }

    MemoryShotStore store_;
    FrontCounters counters_;
    BayLabels bays_{BayMap{{"LM2-000777", "Bay 7"}}, {"Bay 7"}};
    std::FILE* log_file_ = std::tmpfile();
    ShotLog log_{log_file_, nullptr};
    std::int64_t now_ms_ = kStart;
    FlightConditions conditions_;
    int pieces_ = 0;  // of streamed answers so far
    std::optional<ShotIntake> intake_;
    std::optional<ServiceApp> app_;
};

}  // namespace hlx_service_test

#endif
