// Starts this test program again as a second process, for tests that need
// two processes at once (under Wine, within the same prefix).
#ifndef HLX_TESTS_SUPPORT_CHILD_PROCESS_H
#define HLX_TESTS_SUPPORT_CHILD_PROCESS_H

#include <cstdint>
#include <string>
#include <vector>

namespace hlx_test {

class ChildProcess {
  public:
    // Runs this program with `arguments`; Started() tells whether it runs.
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ~ChildProcess();  // waits for the process if nobody did
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const;
    // Waits for the process to end; its exit code, or -1.
    int Wait();

  private:
    std::intptr_t handle_;
};

}  // namespace hlx_test

#endif
