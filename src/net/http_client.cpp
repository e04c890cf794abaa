#include "core/service_core.h"

namespace HLX {

// PLACEHOLDER until the HTTP client lands.
bool ServiceCore::PostJson(ByteString, ByteString, ByteString) { return false; }

}  // namespace HLX
