// Waiting in tests for a condition that another thread brings about.
#ifndef HLX_TESTS_SUPPORT_WAIT_UNTIL_H
#define HLX_TESTS_SUPPORT_WAIT_UNTIL_H

#include <chrono>
#include <thread>

namespace hlx_test {

// Polls `condition` until it holds or `timeout` has passed; whether it held.
template <typename Condition>
bool WaitUntil(const Condition& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace hlx_test

#endif
