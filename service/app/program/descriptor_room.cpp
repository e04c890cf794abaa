#include "descriptor_room.h"

#include <sys/resource.h>

#include <algorithm>

namespace hlx_service {

std::size_t ReservedDescriptors(std::size_t database_pool) {
    return 64 + 4 * database_pool;
}

DescriptorRoom RaiseDescriptorLimit(std::size_t reserved) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return {0, 1};
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // The kernel's own bound (fs.nr_open) may stand below an unlimited
        // hard limit; the old soft limit then stays.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    const std::uint64_t soft = limit.rlim_cur;
    const std::uint64_t left = soft > reserved ? soft - reserved : 1;
    return {soft, static_cast<std::size_t>(std::min<std::uint64_t>(left, SIZE_MAX))};
}

}  // namespace hlx_service
