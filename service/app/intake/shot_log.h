// What the service says about each post on its standard output (a summary line
// per shot) and in the record file, kept whole and in step across
// threads. Neither ever holds a validation token.
#ifndef HLX_SERVICE_SHOT_LOG_H
#define HLX_SERVICE_SHOT_LOG_H

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "flat_object_reader.h"
#include "record_file.h"
#include "shot_store.h"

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

// What a shot's summary line adds for the flight stored with it, beside the
// launch: "; flight: carry 171.2 m (187.2 yd), total 183.0 m (200.1 yd)";
// nothing for a shot without flight.
std::string FlightSummary(const std::optional<FlightFigures>& flight);

}  // namespace hlx_service

#endif
