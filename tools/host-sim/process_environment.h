// What host-sim asks of its own process: its environment, as the library
// reads it (getenv / GetEnvironmentVariableA), its id, and a new private
// temporary file.
#ifndef HLX_TOOLS_HOST_SIM_PROCESS_ENVIRONMENT_H
#define HLX_TOOLS_HOST_SIM_PROCESS_ENVIRONMENT_H

#include <cstdint>
#include <string>

namespace hlx_tools {

// Empty when unset.
std::string EnvironmentValue(const char* name);
// Throws std::runtime_error when the variable cannot be set.
void SetEnvironmentValue(const char* name, const std::string& value);
std::uint32_t CurrentProcessId();
// Creates a new empty file in the user's temporary folder, that no other
// file or link stood in place of, and returns its path. Throws
// std::runtime_error when it cannot.
std::string NewTemporaryFile(const char* prefix);

}  // namespace hlx_tools

#endif
