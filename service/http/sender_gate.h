// What stands between an AnswerSender, called on any thread at any time, and
// a front that may have gone: the sender acts only while the front is there.
#ifndef HLX_SERVICE_SENDER_GATE_H
#define HLX_SERVICE_SENDER_GATE_H

#include <mutex>

namespace hlx_service {

class SenderGate {
  public:
    // Runs act while the front is there; once Close() has returned, never.
    template <class Act>
    void IfOpen(Act&& act) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (open_) {
            act();
        }
    }

    // Waits for a sender that is acting, then shuts the gate for good.
    void Close() {
        const std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }

  private:
    std::mutex mutex_;
    bool open_ = true;
};

}  // namespace hlx_service

#endif
