// Who may read, decided per request: HTTP Basic credentials of a read user.
// A credential verified lately is let through at once, whatever others have
// tried; any other is checked with bcrypt on threads of this class's own,
// never the front's. A user name that fails too often from one sender within
// a minute is answered 429 there until the minute is over; other names from
// that sender, a shared address's, are checked as before.
#ifndef HLX_SERVICE_READ_ACCESS_H
#define HLX_SERVICE_READ_ACCESS_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "credential_cache.h"
#include "http_exchange.h"
#include "read_users.h"
#include "sender_failures.h"
#include "shot_intake.h"
#include "work_threads.h"

namespace hlx_service {

class ReadAccess {
  public:
    ReadAccess(ReadUsers users, MsClock clock);

    // The users of a file read again: credentials verified before are
    // checked afresh, so that a user taken out is out at once.
    void Replace(ReadUsers users);

    // Calls `read` (on this thread, or on a checking thread) when the
    // request carries a read user's credentials; else answers it 401, or
    // 429 with Retry-After, or 503 when the checks are too far behind.
    void Check(const HttpRequest& request, const AnswerSender& answer, std::function<void()> read);

    // bcrypt checks made so far (a verified credential costs none).
    std::uint64_t checks() const { return checks_.load(); }

  private:
    std::shared_ptr<const ReadUsers> Users() const;
    void Verify(const std::string& from, const std::string& credential, const AnswerSender& answer,
                const std::function<void()>& read);

    const MsClock clock_;
    mutable std::mutex mutex_;
    std::shared_ptr<const ReadUsers> users_;
    CredentialCache verified_;
    SenderFailures failures_;
    std::atomic<std::uint64_t> checks_{0};
    WorkThreads threads_;  // last: its tasks use the rest
};

}  // namespace hlx_service

#endif
