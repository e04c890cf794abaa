// One readable line about a received shot.
#ifndef HLX_TOOLS_SHOT_SUMMARY_H
#define HLX_TOOLS_SHOT_SUMMARY_H

#include <string>
#include <vector>

#include "flat_object_reader.h"

namespace hlx_tools {

// The kind, the device serial and whichever of ball speed, launch angles,
// spin, club speed, efficiency and putt distances the message holds.
std::string SummarizeShot(const std::vector<FlatMember>& members);

}  // namespace hlx_tools

#endif
