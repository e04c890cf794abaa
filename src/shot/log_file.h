// The platform operations of the upload log: one backend per platform
// (log_file_win.cpp, log_file_posix.cpp), picked by CMake.
#ifndef HLX_SHOT_LOG_FILE_H
#define HLX_SHOT_LOG_FILE_H

#include <cstdint>

#include "base/byte_string.h"

namespace HLX::log_file {

// The value of the environment variable `name` as the process has it now
// (GetEnvironmentVariableA / getenv); empty when unset.
ByteString EnvironmentValue(const char* name);

// Opens `path` for appending only, creating it when missing, writes `line`
// with one write call and closes it, so lines of several threads and
// processes never interleave. Failures are ignored.
void AppendLine(const ByteString& path, const ByteString& line);

std::uint32_t CurrentProcessId();

}  // namespace HLX::log_file

#endif
