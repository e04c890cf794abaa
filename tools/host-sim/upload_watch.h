// Watches the library's upload log (CORVANTIS_SDK_LOG) for the lines of this
// process's upload workers, so that host-sim stays exactly as long as its
// uploads take. Without a log named in the environment it names a private
// one, removed at the end.
#ifndef HLX_TOOLS_HOST_SIM_UPLOAD_WATCH_H
#define HLX_TOOLS_HOST_SIM_UPLOAD_WATCH_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace hlx_tools {

class UploadWatch {
  public:
    // Before the first shot: each worker reads the variable when it wakes.
    UploadWatch();
    ~UploadWatch();
    UploadWatch(const UploadWatch&) = delete;
    UploadWatch& operator=(const UploadWatch&) = delete;

    // Waits until `workers` lines of this process have come since the watch
    // began, or `bound` has passed, printing a dot a second. Returns the
    // lines that came.
    std::vector<std::string> Wait(std::size_t workers, std::chrono::seconds bound) const;

  private:
    std::vector<std::string> OwnLines() const;

    std::string path_;
    bool own_ = false;          // the private log, removed at the end
    std::uintmax_t start_ = 0;  // the log's size when the watch began
    std::string pidField_;      // "pid":<this process>, as each line has it
};

// "accepted", "refused (status 201)", "not-posted (already-sent)": the
// outcome a line reports.
std::string DescribeOutcome(const std::string& line);

}  // namespace hlx_tools

#endif
