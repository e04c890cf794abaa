#include "connection_registry.h"

namespace hlx_service {

std::size_t ConnectionRegistry::size() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return open_.size();
}

void ConnectionRegistry::Add(const std::shared_ptr<Connection>& connection) {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_.emplace(connection.get(), connection);
    counters_.open_connections.fetch_add(1, std::memory_order_relaxed);
}

void ConnectionRegistry::Remove(const Connection* connection) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (open_.erase(connection) != 0) {
        counters_.open_connections.fetch_sub(1, std::memory_order_relaxed);
    }
}

std::vector<std::shared_ptr<Connection>> ConnectionRegistry::Open() const {
    std::vector<std::shared_ptr<Connection>> open;
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [key, weak] : open_) {
        if (std::shared_ptr<Connection> connection = weak.lock()) {
            open.push_back(std::move(connection));
        }
    }
    return open;
}

}  // namespace hlx_service
