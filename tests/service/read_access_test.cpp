// Who may read: the read users file, the checks of HTTP Basic credentials
// (off the caller's thread, remembered, limited per sender), the listeners'
// roles and the security fields of the answers.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "listener_role.h"
#include "memory_shot_store.h"
#include "page.h"
#include "read_access.h"
#include "read_users.h"
#include "security_fields.h"
#include "sender_failures.h"
#include "service/shot_messages.h"
#include "service_app.h"

namespace {

using namespace hlx_service;
using hlx_service_test::MemoryShotStore;
using namespace std::chrono_literals;

// Made with `htpasswd -B -C 5 -b -n USER PASSWORD` (and $2b$ with libcrypt),
// the passwords being "fairway 7!", "pin:high" and "par3".
constexpr char kUsersFile[] =
    "# staff who may read\r\n"
    "range-staff:$2y$05$rG.H3GChy19oO9t7XT6snu8fU8L6UgkMSYVeYtRoCW89dzZrp.FrO\r\n"
    "\n"
    "coach:$2y$05$2IQmJPO3kQUZNoHZTa2rseOuWfj/Yd7ieLmGCColGb9CGxfdkBQZy\n"
    "pro:$2b$05$EHk.v2E71SB9MBFgkjArvuGZWrG5x.Va6KZmf3i/Cs8kqQrqOOa0C";
constexpr char kStaffHash[] = "$2y$05$rG.H3GChy19oO9t7XT6snu8fU8L6UgkMSYVeYtRoCW89dzZrp.FrO";

// "Basic " and the base-64 of "user:password".
std::string Basic(const std::string& credential) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (std::size_t i = 0; i < credential.size(); i += 3) {
        unsigned bits = static_cast<unsigned char>(credential[i]) << 16;
        const std::size_t left = credential.size() - i;
        bits |= left > 1 ? static_cast<unsigned char>(credential[i + 1]) << 8 : 0;
        bits |= left > 2 ? static_cast<unsigned char>(credential[i + 2]) : 0;
        for (std::size_t k = 0; k < 4; ++k) {
            encoded += k <= left ? kAlphabet[(bits >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return "Basic " + encoded;
}

ReadUsers Users(const std::string& text = kUsersFile) {
    ReadUsers::Parsed parsed = ReadUsers::FromText(text);
    EXPECT_EQ(parsed.error, "");
    return std::move(parsed.users);
}

TEST(ReadUsersTest, TakesHtpasswdBcryptLinesAndRefusesEveryOtherForm) {
    EXPECT_EQ(Users().size(), 3u);
    const std::string staff = std::string("range-staff:") + kStaffHash;
    const struct {
        std::string text;
        std::string error;
    } refused[] = {
        {"", "names no user"},
        {"# nobody\n\n", "names no user"},
        {staff + "\nno colon here\n", "line 2: not \"user:hash\""},
        {":" + std::string(kStaffHash), "line 1: not \"user:hash\""},
        {"md5:$apr1$0bTh.zo5$XJqT7OX/HkU4.Q8P.r1y/0\n", "line 1: the hash of md5 is not bcrypt"},
        {"sha:{SHA}W6ph5Mm5Pz8GgiULbPgzG37mj9g=\n", "line 1: the hash of sha is not bcrypt"},
        {"plain:fairway\n", "line 1: the hash of plain is not bcrypt"},
        {"old:$2a$05$rG.H3GChy19oO9t7XT6snu8fU8L6UgkMSYVeYtRoCW89dzZrp.FrO",
         "line 1: the hash of old is not bcrypt"},
        {staff.substr(0, staff.size() - 1), "line 1: the hash of range-staff is not bcrypt"},
        {staff + " \n", "line 1: the hash of range-staff is not bcrypt"},
        {staff + "\n" + staff + "\n", "line 2: range-staff is named twice"},
    };
    for (const auto& item : refused) {
        const ReadUsers::Parsed parsed = ReadUsers::FromText(item.text);
        EXPECT_EQ(parsed.error.rfind(item.error, 0), 0u) << item.text << " -> " << parsed.error;
        for (const char* secret : {"rG.H3G", "apr1", "{SHA}", "fairway"}) {
            EXPECT_EQ(parsed.error.find(secret), std::string::npos) << parsed.error;
        }
    }
    EXPECT_NE(ReadUsers::FromFile("/nonexistent/users").error.find("cannot read"),
              std::string::npos);
}

// Made with libcrypt at cost 7; the password is "tee box". Last in name order,
// so that the file's highest cost is not its first user's.
constexpr char kSlowUser[] = "slow:$2b$07$EuEie2y.VkCgGGuQtvlVy.ON2ce/EclWvv53fej2x37FuA7Tj4Vei\n";

// Each check runs bcrypt, at the user's own cost or, for a name the file
// does not hold, at the highest cost in it: the time tells nothing. A zero
// byte cuts a password short for crypt, so it never matches, yet costs the
// same check.
TEST(ReadUsersTest, VerifiesOnlyAUsersOwnPasswordAndEveryCheckCostsBcrypt) {
    const ReadUsers users = Users(kUsersFile + std::string("\n") + kSlowUser);
    const struct {
        std::string user, password;
        bool verified;
        int cost;
    } cases[] = {
        {"range-staff", "fairway 7!", true, 5},
        {"coach", "pin:high", true, 5},
        {"pro", "par3", true, 5},
        {"slow", "tee box", true, 7},
        {"range-staff", "fairway 7", false, 5},
        {"range-staff", "fairway 7!!", false, 5},
        {"range-staff", "", false, 5},
        {"coach", "fairway 7!", false, 5},
        {"slow", "tee bo", false, 7},
        {"Coach", "pin:high", false, 7},
        {"nobody", "fairway 7!", false, 7},
        {"", "", false, 7},
        {"pro", std::string("par3\0x", 6), false, 5},
        {"range-staff", std::string("fairway 7!\0", 11), false, 5},
        {"slow", std::string("tee box\0", 8), false, 7},
        {"nobody", std::string("\0", 1), false, 7},
    };
    for (const auto& item : cases) {
        const ReadUsers::Verdict verdict = users.Verify(item.user, item.password);
        EXPECT_EQ(verdict.matched, item.verified) << item.user << ":" << item.password;
        EXPECT_EQ(verdict.cost, item.cost) << item.user << ":" << item.password;
    }
}

// The app as main wires it with read users, a clock the test moves, and
// answers that may come from another thread.
class ReadAccessTest : public ::testing::Test {
  protected:
    struct Got {
        HttpAnswer answer;
        std::thread::id thread;
    };

    std::future<Got> Send(const std::string& target, const std::string& authorization = {},
                          const std::string& from = "127.0.0.5", const std::string& method = "GET",
                          const std::string& body = {}) {
        auto promise = std::make_shared<std::promise<Got>>();
        std::future<Got> future = promise->get_future();
        app_.Handle({method, target, "application/json", body, from, authorization, {}},
                    [promise](HttpAnswer answer) {
                        promise->set_value({std::move(answer), std::this_thread::get_id()});
                    });
        return future;
    }
    Got Ask(const std::string& target, const std::string& authorization = {},
            const std::string& from = "127.0.0.5", const std::string& method = "GET",
            const std::string& body = {}) {
        std::future<Got> future = Send(target, authorization, from, method, body);
        EXPECT_EQ(future.wait_for(10s), std::future_status::ready) << target;
        return future.get();
    }
    int Status(const std::string& target, const std::string& authorization = {},
               const std::string& from = "127.0.0.5") {
        return Ask(target, authorization, from).answer.status;
    }

    static std::string FieldOf(const HttpAnswer& answer, const std::string& name) {
        for (const auto& [field, value] : answer.fields) {
            if (field == name) {
                return value;
            }
        }
        return "(none)";
    }

    MemoryShotStore store_;
    FrontCounters counters_;
    BayLabels bays_;
    std::FILE* log_file_ = std::tmpfile();
    ShotLog log_{log_file_, nullptr};
    std::int64_t now_ms_ = 1797140102123;
    ShotIntake intake_{store_, nullptr, bays_, log_, {}, [this] { return now_ms_; }};
    ReadAccess access_{Users(), [this] { return now_ms_; }};
    ServiceApp app_{store_, counters_, intake_, &access_};

    // A held read would keep the app from ending.
    void TearDown() override {
        store_.LetReadsGo();
        std::fclose(log_file_);
    }
};

TEST_F(ReadAccessTest, ReadsNeedAReadUserPostsAndHealthDoNot) {
    const std::string staff = Basic("range-staff:fairway 7!");
    // Each read, and what it answers a read user.
    for (const auto& [target, status] :
         std::vector<std::pair<std::string, int>>{{"/", 200},
                                                  {"/api/shots", 200},
                                                  {"/api/shots.csv", 200},
                                                  {"/api/bays", 200},
                                                  {"/api/sessions?bay=Bay%207", 200},
                                                  {"/api/rejections", 200},
                                                  {"/metrics", 200},
                                                  {"/api/shots?limit=bad", 400}}) {
        const HttpAnswer refused = Ask(target).answer;
        EXPECT_EQ(refused.status, 401) << target;
        EXPECT_EQ(FieldOf(refused, "WWW-Authenticate"),
                  "Basic realm=\"shot-service\", charset=\"UTF-8\"");
        EXPECT_EQ(Status(target, staff), status) << target;
    }
    EXPECT_EQ(Status("/healthz"), 200);
    EXPECT_EQ(Ask(kShotPath, {}, "127.0.0.5", "POST", shot_messages::kFullShot).answer.status, 200);
    EXPECT_EQ(Status("/nowhere"), 404);

    // A password with a colon, and each malformed or wrong credential.
    EXPECT_EQ(Status("/api/shots", Basic("coach:pin:high")), 200);
    for (const std::string& wrong :
         {Basic("coach:pin"), Basic("coach"), Basic("nobody:x"), std::string("Basic"),
          std::string("Basic !!!!"), std::string("Basic Y29hY2g6cGluOmhpZ2g"),
          std::string("Bearer ") + Basic("coach:pin:high").substr(6),
          "Basic " + std::string(2000, 'A')}) {
        EXPECT_EQ(Status("/api/shots", wrong, "127.0.0.6"), 401) << wrong;
    }
    // The scheme's name is matched without regard to case.
    EXPECT_EQ(Status("/api/shots", "bASIC " + Basic("pro:par3").substr(6)), 200);
}

TEST_F(ReadAccessTest, AVerifiedCredentialCostsNoSecondCheckAndNoneRunsOnTheCallersThread) {
    const std::string coach = Basic("coach:pin:high");
    const Got first = Ask("/api/shots", coach);
    EXPECT_EQ(first.answer.status, 200);
    EXPECT_NE(first.thread, std::this_thread::get_id());
    EXPECT_EQ(access_.checks(), 1u);

    // Let through at once, and read on a read thread.
    for (int poll = 0; poll < 5; ++poll) {
        const Got again = Ask("/api/bays", coach);
        EXPECT_EQ(again.answer.status, 200);
        EXPECT_NE(again.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(access_.checks(), 1u);

    // Another password of the same user is checked; a wrong one is never kept.
    EXPECT_EQ(Status("/api/bays", Basic("coach:pin:higher")), 401);
    EXPECT_EQ(Status("/api/bays", Basic("coach:pin:higher")), 401);
    EXPECT_EQ(access_.checks(), 3u);

    // Minutes later the credential is checked again.
    now_ms_ += 6 * 60 * 1000;
    EXPECT_EQ(Status("/api/bays", coach), 200);
    EXPECT_EQ(access_.checks(), 4u);

    // Users read again: a user taken out is out at once, though verified.
    access_.Replace(Users(std::string("range-staff:") + kStaffHash));
    EXPECT_EQ(Status("/api/bays", coach), 401);
    EXPECT_EQ(Status("/api/bays", Basic("range-staff:fairway 7!")), 200);
}

// A checked read goes on to a read thread: slow reads never hold the
// checking threads, so another login is still checked meanwhile.
TEST_F(ReadAccessTest, ReadsAfterTheirCheckWaitOnReadThreadsNotOnTheCheckingOnes) {
    store_.HoldReads();
    std::vector<std::future<Got>> held;
    for (const char* credential : {"coach:pin:high", "pro:par3", "range-staff:fairway 7!"}) {
        held.push_back(Send("/api/shots", Basic(credential)));
    }
    EXPECT_TRUE(store_.ReadsWaiting(2, 10s));  // both read threads, the third read queued
    EXPECT_EQ(Status("/api/shots", Basic("coach:wrong")), 401);
    EXPECT_EQ(access_.checks(), 4u);
    store_.LetReadsGo();
    for (std::future<Got>& read : held) {
        ASSERT_EQ(read.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(read.get().answer.status, 200);
    }
}

// Guesses count per sender and user name: ten at one name in a minute make
// that name 429 from that sender until the minute is over, and lock out no
// one else behind the same address, nor a credential verified before.
TEST_F(ReadAccessTest, TenFailuresAtANameInAMinuteAre429ForThatNameFromThatSender) {
    const std::string shared = "10.0.0.9";  // a proxy's, a NAT's, the range's Wi-Fi
    const std::string staff = Basic("range-staff:fairway 7!");
    EXPECT_EQ(Status("/api/shots", staff, shared), 200);  // verified before the guessing
    for (int guess = 0; guess < 10; ++guess) {
        // Asking without credentials is how a browser begins, not a guess.
        EXPECT_EQ(Status("/api/shots", {}, shared), 401);
        for (const char* name : {"range-staff", "pro"}) {
            const std::string credential = name + (":guess" + std::to_string(guess));
            EXPECT_EQ(Status("/api/shots", Basic(credential), shared), 401) << credential;
        }
        // Guesses at other names, each once, lock out nobody.
        EXPECT_EQ(Status("/api/shots", Basic("user" + std::to_string(guess) + ":x"), shared), 401);
        now_ms_ += 1000;
    }
    const std::uint64_t checks = access_.checks();
    const HttpAnswer limited = Ask("/api/shots", Basic("range-staff:guess"), shared).answer;
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(FieldOf(limited, "Retry-After"), "50");
    const struct {
        std::string credential, from;
        int status;
        bool checked;  // costs a bcrypt check
    } cases[] = {
        {staff, shared, 200, false},              // verified lately: passes
        {Basic("pro:par3"), shared, 429, false},  // the right password, not verified
        {Basic("pro:guess"), shared, 429, false},
        {Basic("coach:pin:high"), shared, 200, true},  // a name nobody guessed
        {Basic("coach:guess"), shared, 401, true},
        {Basic("user0:x"), shared, 401, true},  // guessed once only
        {{}, shared, 401, false},
        {Basic("pro:par3"), "10.0.0.10", 200, true},  // another sender
        {Basic("range-staff:x"), "10.0.0.10", 401, true},
    };
    std::uint64_t expected_checks = checks;
    for (const auto& item : cases) {
        EXPECT_EQ(Status("/api/shots", item.credential, item.from), item.status)
            << item.credential << " from " << item.from;
        expected_checks += item.checked ? 1 : 0;
        EXPECT_EQ(access_.checks(), expected_checks) << item.credential << " from " << item.from;
    }
    EXPECT_EQ(Status("/healthz", {}, shared), 200);  // not a read

    now_ms_ += 49 * 1000;
    EXPECT_EQ(FieldOf(Ask("/api/bays", Basic("pro:guess"), shared).answer, "Retry-After"), "1");
    now_ms_ += 1000;
    // A new minute counts from its first failure.
    EXPECT_EQ(Status("/api/shots", Basic("pro:guess"), shared), 401);
    EXPECT_EQ(Status("/api/shots", Basic("pro:guess"), shared), 401);
}

// Thousands of names tried once each, as many as a minute of checks allows,
// neither grow the windows past their bound nor wipe out the count of a
// name being guessed.
TEST(SenderFailuresTest, TryingManyNamesKeepsTheCountOfOneGuessedWithinTheBound) {
    SenderFailures failures(3, 60000);
    const std::string shared = "10.0.0.9";
    const std::int64_t start_ms = 1000;
    for (int guess = 0; guess < 3; ++guess) {
        failures.Count(shared, "coach", start_ms);
    }
    failures.Count(shared, "pro", start_ms);
    failures.Count(shared, "pro", start_ms);
    EXPECT_EQ(failures.Wait(shared, "coach", start_ms + 1000), 59000);
    EXPECT_EQ(failures.Wait(shared, "pro", start_ms + 1000), 0);
    EXPECT_EQ(failures.Wait("10.0.0.10", "coach", start_ms + 1000), 0);

    for (int name = 0; name < 5000; ++name) {
        failures.Count(shared, "name" + std::to_string(name), start_ms + 2000);
    }
    EXPECT_EQ(failures.size(), 4096u);
    EXPECT_EQ(failures.Wait(shared, "coach", start_ms + 2000), 58000);
    failures.Count(shared, "pro", start_ms + 2000);
    EXPECT_EQ(failures.Wait(shared, "pro", start_ms + 2000), 58000);

    // Windows that are over make the room.
    failures.Count(shared, "coach", start_ms + 62000);
    EXPECT_EQ(failures.size(), 4096u);
    failures.Count("10.0.0.10", "coach", start_ms + 62000);
    EXPECT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures.Wait(shared, "coach", start_ms + 62000), 0);
}

TEST_F(ReadAccessTest, ThePageAndApiAnswersCarryTheSecurityFieldsAndAPostsDoesNot) {
    const std::string staff = Basic("range-staff:fairway 7!");
    for (const auto& [target, authorization] :
         std::vector<std::pair<std::string, std::string>>{{"/", staff},
                                                          {"/api/shots", staff},
                                                          {"/api/shots.csv", staff},
                                                          {"/metrics", staff},
                                                          {"/api/shots", ""},
                                                          {"/nowhere", ""}}) {
        const HttpAnswer answer = Ask(target, authorization).answer;
        const std::string policy = FieldOf(answer, "Content-Security-Policy");
        EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << target;
        EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << target;
        EXPECT_NE(policy.find("script-src 'sha256-"), std::string::npos) << target;
        EXPECT_EQ(FieldOf(answer, "X-Content-Type-Options"), "nosniff") << target;
        EXPECT_EQ(FieldOf(answer, "Referrer-Policy"), "no-referrer") << target;
    }
    const HttpAnswer posted =
        Ask(kShotPath, {}, "127.0.0.5", "POST", shot_messages::kFullShot).answer;
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(FieldOf(posted, "Content-Security-Policy"), "(none)");
}

TEST(SecurityFieldsTest, ThePolicyAllowsEachInlineScriptByItsDigestAndNothingElse) {
    EXPECT_EQ(PagePolicy("<p>no script</p>"),
              "default-src 'none'; script-src 'none'; style-src 'unsafe-inline'; img-src 'self' "
              "data:; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors "
              "'none'");
    const std::string policy =
        PagePolicy("<script>alert(1)</script><p>x</p><script type=\"module\"></script>");
    EXPECT_NE(policy.find("script-src 'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI=' "
                          "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=';"),
              std::string::npos)
        << policy;
    EXPECT_EQ(PagePolicy(PageHtml()).find("unsafe-eval"), std::string::npos);
}

// A handler that says which requests reached it.
class Recorder : public RequestHandler {
  public:
    void Handle(HttpRequest request, AnswerSender answer) override {
        reached.push_back(request.target);
        answer(HttpAnswer{});
    }
    void Refused(const FrontRefusal&) override {}
    std::vector<std::string> reached;
};

TEST(ListenerRoleTest, EachListenerAnswers404ForTheOthersPaths) {
    const struct {
        ListenerRole role;
        std::string target;
        int status;
    } cases[] = {
        {ListenerRole::kPosts, kShotPath, 200},
        {ListenerRole::kPosts, std::string(kShotPath) + "?x=1", 200},
        {ListenerRole::kPosts, "/healthz", 200},
        {ListenerRole::kPosts, "/", 404},
        {ListenerRole::kPosts, "/api/shots", 404},
        {ListenerRole::kPosts, "/api/shots.csv?limit=1", 404},
        {ListenerRole::kPosts, "/metrics", 404},
        {ListenerRole::kReads, "/", 200},
        {ListenerRole::kReads, "/api/shots?limit=1", 200},
        {ListenerRole::kReads, "/metrics", 200},
        {ListenerRole::kReads, "/healthz", 200},
        {ListenerRole::kReads, "/nowhere", 200},  // the app says 404 itself
        {ListenerRole::kReads, kShotPath, 404},
    };
    for (const auto& item : cases) {
        Recorder inner;
        RoleFilter filter(inner, item.role);
        int status = 0;
        filter.Handle({"GET", item.target, "", "", "127.0.0.5", "", ""},
                      [&status](HttpAnswer answer) { status = answer.status; });
        EXPECT_EQ(status, item.status) << item.target;
        EXPECT_EQ(inner.reached.size(), item.status == 404 ? 0u : 1u) << item.target;
    }
}

}  // namespace
