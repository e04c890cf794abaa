#include "core/service_core.h"

namespace HLX {

// PLACEHOLDER until the payload cipher lands.
bool ServiceCore::SetUpCipher() { return false; }
ByteString ServiceCore::EncryptPayload(const ByteString&) { return {}; }
ByteString ServiceCore::DecryptPayload(const ByteString&) { return {}; }

}  // namespace HLX
