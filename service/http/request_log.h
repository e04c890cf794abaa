// The front's log: one line per request, written whole, so that lines from
// many connections never interleave, and the few lines of the front's own.
// It holds no body and no header value.
#ifndef HLX_SERVICE_REQUEST_LOG_H
#define HLX_SERVICE_REQUEST_LOG_H

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace hlx_service {

struct LoggedRequest {
    std::chrono::system_clock::time_point at;  // when the answer was written
    std::string_view from;
    std::string_view method;            // empty when the request line was not read
    std::string_view target;            // the query is left out
    int status = 0;                     // 0: dropped without an answer
    std::chrono::milliseconds took{0};  // from the request's first byte
};

// "2026-01-02T03:04:05.678Z 127.0.0.1 POST /api/shot/sdkshot 200 12ms"; a
// method or path not read is "-", a dropped request's status "dropped".
std::string RequestLogLine(const LoggedRequest& request);

class RequestLog {
  public:
    explicit RequestLog(std::FILE* file) : file_(file) {}

    // One write and a flush per line; nothing when the log is off.
    void Write(const LoggedRequest& request);
    // A line of the front's own, not a request's (its listener closing).
    void Note(const std::string& line);

  private:
    void Put(const std::string& line);  // with its line feed

    std::FILE* const file_;
    std::mutex mutex_;  // orders the lines for tools that do not see stdio's own lock
};

}  // namespace hlx_service

#endif
