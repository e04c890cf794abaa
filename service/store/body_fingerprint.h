// A fixed 64-bit fingerprint of a message body (FNV-1a), kept with each shot
// so that the repeat check finds a device's equal bodies through an index
// instead of comparing every body of its last minutes. Stable across builds
// and engines: it is stored.
#ifndef HLX_SERVICE_BODY_FINGERPRINT_H
#define HLX_SERVICE_BODY_FINGERPRINT_H

#include <cstdint>
#include <string_view>

namespace hlx_service {

std::int64_t BodyFingerprint(std::string_view body);

}  // namespace hlx_service

#endif
