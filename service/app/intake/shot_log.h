// What the service says about each post on its standard output (a summary line
// per shot) and in the record file, kept whole and in step across
// threads. Neither ever holds a validation token.
#ifndef HLX_SERVICE_SHOT_LOG_H
#define HLX_SERVICE_SHOT_LOG_H

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "flat_object_reader.h"
#include "record_file.h"

namespace hlx_service {

class ShotLog {
  public:
    // record: null to record nothing.
    ShotLog(std::FILE* out, hlx_tools::RecordFile* record) : out_(out), record_(record) {}

    void Line(const std::string& line);

    // The line, and the message as one JSON record line; members: as the
    // intake hands them on, the token already redacted.
    void Shot(const std::string& line, const std::vector<hlx_tools::FlatMember>& members);

  private:
    void Print(const std::string& line);

    std::FILE* const out_;
    hlx_tools::RecordFile* const record_;
    std::mutex mutex_;
};

}  // namespace hlx_service

#endif
