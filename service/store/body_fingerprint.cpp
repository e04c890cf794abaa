#include "body_fingerprint.h"

namespace hlx_service {

std::int64_t BodyFingerprint(std::string_view body) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : body) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return static_cast<std::int64_t>(hash);  // SQLite integers are signed
}

}  // namespace hlx_service
