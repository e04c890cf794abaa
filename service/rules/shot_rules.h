// The rules a shot message body must keep, checked one by one so that every
// break can be named.
#ifndef HLX_TOOLS_SHOT_RULES_H
#define HLX_TOOLS_SHOT_RULES_H

#include <string>
#include <string_view>
#include <vector>

#include "flat_object_reader.h"

namespace hlx_tools {

struct ShotMessage {
    std::vector<FlatMember> members;   // as they stand in the body
    std::vector<std::string> reasons;  // empty when the message is valid
};

ShotMessage ReadShotMessage(std::string_view body);

// Why the body is no valid shot message, one reason per break; empty when it
// is valid.
std::vector<std::string> CheckShotMessage(std::string_view body);

}  // namespace hlx_tools

#endif
