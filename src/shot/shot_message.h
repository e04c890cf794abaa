// The JSON shot message posted to the shot service.
#ifndef HLX_SHOT_SHOT_MESSAGE_H
#define HLX_SHOT_SHOT_MESSAGE_H

#include "base/byte_string.h"
#include "hlx/device_info.h"
#include "shot/upload_state.h"

namespace HLX {

// Major.Minor.Build.Revision in unsigned decimal.
ByteString FormatVersionInfo(const VersionInfo& version);

// The body: one member per line, every value a JSON string, members in their
// fixed order, numeric members only when measured, "ShotType" last.
ByteString BuildShotMessage(const ShotSnapshot& snapshot);

}  // namespace HLX

#endif
