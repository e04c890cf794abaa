// A program run as a child process (the shot service, a headless browser),
// with its standard output read through a pipe. The destructor kills and
// reaps a child still running.
#ifndef HLX_TESTS_TOOLS_PIPED_PROCESS_H
#define HLX_TESTS_TOOLS_PIPED_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class PipedProcess {
  public:
    // quiet: standard error goes to /dev/null rather than to the test's own.
    PipedProcess(const std::string& program, const std::vector<std::string>& args,
                 bool quiet = false);
    ~PipedProcess();
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    // Reads output until a line starts with prefix; false when the output
    // ends or the time runs out first.
    bool WaitForLine(const std::string& prefix, std::chrono::milliseconds timeout);

    // Sends the signal, leaving the child to act on it.
    void Signal(int signal_number) const;

    // Sends the signal and waits for the exit; the exit code, 128 + signal
    // for a child ended by a signal, -1 when it did not end in time.
    int Stop(int signal_number, std::chrono::milliseconds timeout);

    // Waits for the child to end by itself; as Stop.
    int WaitForExit(std::chrono::milliseconds timeout);

    // Everything read from the child's standard output so far.
    const std::string& output() const { return output_; }

  private:
    bool ReadSome(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::string output_;
    std::size_t scanned_ = 0;  // lines before this offset were looked at
};

#endif
