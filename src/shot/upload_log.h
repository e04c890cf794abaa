// The opt-in upload log: with CORVANTIS_SDK_LOG naming a file, each upload
// worker appends one JSON line saying what became of its shot. Unset or
// empty, nothing is read, built or written.
#ifndef HLX_SHOT_UPLOAD_LOG_H
#define HLX_SHOT_UPLOAD_LOG_H

#include <chrono>
#include <cstdint>

#include "base/byte_string.h"

namespace HLX {

enum class UploadOutcome {
    kAccepted,     // status 200
    kRefused,      // another status
    kUnreachable,  // no connection, or no answer head before the exchange failed
    kTimedOut,     // no answer head before the exchange's deadline
    kNotPosted,    // the worker posted nothing; `reason` says why
};

// What one worker did. Texts are device and configuration bytes as they are.
struct UploadRecord {
    std::uint64_t worker = 0;  // the opening call the worker was started for
    std::uint64_t posted = 0;  // the opening call whose shot it posted; 0 when none
    std::uint8_t isPutt = 0;
    ByteString serial;
    std::uint8_t followUps = 0;  // PendingShot::FollowUps of the shot
    ByteString host;             // empty when no host was read
    std::chrono::milliseconds exchange{0};
    UploadOutcome outcome = UploadOutcome::kNotPosted;
    std::uint32_t status = 0;      // with kRefused
    const char* reason = nullptr;  // with kNotPosted
};

// One line of the log, ended by a line feed: valid UTF-8 JSON whatever the
// texts hold (bytes 0x80 and above are written as \u00XX).
ByteString FormatUploadLogLine(const UploadRecord& record,
                               std::chrono::system_clock::time_point now, std::uint32_t processId);

// The file the variable names now; empty when it is unset or empty.
ByteString UploadLogPath();

// Appends the record's line to `path` in one write. A log that cannot be
// opened or written is skipped silently.
void WriteUploadLog(const ByteString& path, const UploadRecord& record);

}  // namespace HLX

#endif
