/*
 * Decides per request whether a read may go ahead. It decodes an HTTP Basic credential, lets one
 * cached as verified through at once, answers 429 to a sender and name past its failure limit, and
 * otherwise queues a bcrypt check on its own threads. Verify checks against a snapshot of the
 * users, remembers a match only while that snapshot is still current, and counts a miss; Replace
 * swaps the users and empties the cache under the same mutex.
 */
#include "read_access.h"

#include <optional>
#include <string_view>

#include "read_api.h"

namespace hlx_service {

namespace {

constexpr std::int64_t kVerifiedKeptMs = 5 * 60 * 1000;
constexpr unsigned kFailuresAllowed = 10;
constexpr std::int64_t kFailureWindowMs = 60 * 1000;
constexpr unsigned kWorkThreads = 2;
constexpr std::size_t kChecksQueued = 64;
constexpr std::size_t kCredentialBytes = 1024;  // longer is never a user's

// Maps the standard alphabet onto 0 to 63, e.g. 'a' to 26 and '/' to 63; -1 marks anything outside
// it, '=' included.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// Standard base-64 with its padding, strictly; nothing when malformed.
std::optional<std::string> Base64Decoded(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    // At most two trailing '=' count as padding; a third stays in the data and is rejected there
    // as outside the alphabet.
    while (padding < 2 && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    std::string bytes;
    unsigned bits = 0;
    int held = 0;
    for (const char c : text.substr(0, text.size() - padding)) {
        const int value = Base64Value(c);
        if (value < 0) {
            return std::nullopt;
        }
        // Six bits go in per character and a byte comes out whenever eight are held: "TWE=" gives
        // 'M' from T and W, then 'a' from W's last four bits and E, leaving two bits that are
        // dropped.
        bits = (bits << 6) | static_cast<unsigned>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    return bytes;
}

// "user:password" from an Authorization field of the Basic scheme.
std::optional<std::string> BasicCredential(std::string_view field) {
    constexpr std::string_view kScheme = "basic ";
    if (field.size() <= kScheme.size() || field.size() > kCredentialBytes) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        // OR-ing 0x20 folds ASCII capitals to lower case, so "Basic", "BASIC" and "basic" all
        // pass; the space is unchanged by it.
        if (static_cast<char>(field[i] | 0x20) != kScheme[i]) {
            return std::nullopt;
        }
    }
    field.remove_prefix(kScheme.size());
    while (!field.empty() && field.front() == ' ') {
        field.remove_prefix(1);
    }
    while (!field.empty() && field.back() == ' ') {
        field.remove_suffix(1);
    }
    std::optional<std::string> credential = Base64Decoded(field);
    // Without a colon there is no user and password to split, and Verify relies on the colon found
    // here.
    if (!credential || credential->find(':') == std::string::npos) {
        return std::nullopt;
    }
    return credential;
}

// The user name of "user:password".
std::string_view UserOf(std::string_view credential) {
    return credential.substr(0, credential.find(':'));
}

HttpAnswer Challenge() {
    HttpAnswer answer = PlainAnswer(401, "reading needs the name and password of a read user");
    answer.fields.emplace_back("WWW-Authenticate",
                               "Basic realm=\"shot-service\", charset=\"UTF-8\"");
    return answer;
}

HttpAnswer TooManyFailures(std::int64_t wait_ms) {
    HttpAnswer answer = PlainAnswer(429, "too many failed logins; try again later");
    // Rounded up to whole seconds so a client never retries early: 1500 ms gives 2, 1000 ms gives
    // 1.
    answer.fields.emplace_back("Retry-After", std::to_string((wait_ms + 999) / 1000));
    return answer;
}

}  // namespace

ReadAccess::ReadAccess(ReadUsers users, MsClock clock)
    : clock_(std::move(clock)),
      users_(std::make_shared<const ReadUsers>(std::move(users))),
      verified_(kVerifiedKeptMs),
      failures_(kFailuresAllowed, kFailureWindowMs),
      threads_(kWorkThreads, kChecksQueued) {}

void ReadAccess::Replace(ReadUsers users) {
    auto replaced = std::make_shared<const ReadUsers>(std::move(users));
    const std::lock_guard<std::mutex> lock(mutex_);
    users_ = std::move(replaced);
    verified_.Forget();
}

std::shared_ptr<const ReadUsers> ReadAccess::Users() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return users_;
}

void ReadAccess::Check(const HttpRequest& request, const AnswerSender& answer,
                       std::function<void()> read) {
    std::optional<std::string> credential = BasicCredential(request.authorization);
    if (!credential) {
        // No credentials is how a browser first asks, not a guess.
        answer(Challenge());
        return;
    }
    // Let through whatever others at the same address have tried.
    if (verified_.Knows(*credential, clock_())) {
        read();
        return;
    }
    if (const std::int64_t wait_ms = failures_.Wait(request.from, UserOf(*credential), clock_())) {
        answer(TooManyFailures(wait_ms));
        return;
    }
    // The credential is moved into the task only after Knows and Wait have read it; answer and
    // read travel with the task because it may run after this call returns.
    const bool queued =
        threads_.TryRun([this, from = request.from, credential = std::move(*credential), answer,
                         read = std::move(read)] { Verify(from, credential, answer, read); });
    // A full queue of 64 checks is answered at once rather than waited on.
    if (!queued) {
        HttpAnswer busy = PlainAnswer(503, "too many logins are being checked; try again");
        busy.fields.emplace_back("Retry-After", "1");
        answer(std::move(busy));
    }
}

void ReadAccess::Verify(const std::string& from, const std::string& credential,
                        const AnswerSender& answer, const std::function<void()>& read) {
    const std::string_view user = UserOf(credential);
    // The colon that BasicCredential required sits at user.size(), so the password is everything
    // after it, colons included.
    const std::string_view password = std::string_view(credential).substr(user.size() + 1);
    checks_.fetch_add(1);
    // A snapshot held by shared pointer, so a concurrent Replace cannot free these users while
    // bcrypt runs on them.
    const std::shared_ptr<const ReadUsers> users = Users();
    if (users->Verify(user, password).matched) {
        {
            // Not remembered when the users changed meanwhile.
            const std::lock_guard<std::mutex> lock(mutex_);
            if (users == users_) {
                verified_.Remember(credential, clock_());
            }
        }
        read();
        return;
    }
    // Only a mismatch is counted; Wait reads this window on the sender's next try.
    failures_.Count(from, user, clock_());
    answer(Challenge());
}

}  // namespace hlx_service
