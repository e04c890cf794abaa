// How many connections the process's file descriptors allow. A service
// started with systemd's default soft limit (1,024) would run out of
// descriptors long before its connection cap, and a post would then wait for
// a descriptor rather than be refused and counted.
#ifndef HLX_SERVICE_DESCRIPTOR_ROOM_H
#define HLX_SERVICE_DESCRIPTOR_ROOM_H

#include <cstddef>
#include <cstdint>

namespace hlx_service {

// Descriptors the service holds besides its connections: standard streams,
// listener, event loop, signals, the store's files and its reading
// connections (`database_pool`).
std::size_t ReservedDescriptors(std::size_t database_pool);

struct DescriptorRoom {
    std::uint64_t limit = 0;      // the soft limit in force, after raising it
    std::size_t connections = 0;  // what of it is left for connections, at least 1
};

// Raises the soft limit of open files to the hard limit, as far as the
// system lets it, and says what room that leaves beside `reserved`.
DescriptorRoom RaiseDescriptorLimit(std::size_t reserved);

}  // namespace hlx_service

#endif
