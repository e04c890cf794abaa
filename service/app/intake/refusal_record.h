// A refused message as the store keeps it for the page: at most 20 reasons
// and 8 KiB of the body, both made safe where the message came in.
#ifndef HLX_SERVICE_REFUSAL_RECORD_H
#define HLX_SERVICE_REFUSAL_RECORD_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shot_store.h"

namespace hlx_service {

inline constexpr std::size_t kKeptBodyBytes = 8192;
// A body may break a rule with each of thousands of members: the first
// reasons say enough, and a line says how many more there were.
inline constexpr std::size_t kKeptReasons = 20;

Rejection RefusalRecord(std::int64_t received_ms, const std::string& from, int status,
                        const std::vector<std::string>& reasons, std::string body);

}  // namespace hlx_service

#endif
