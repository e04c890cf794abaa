#include "bay_labels.h"

namespace hlx_service {

std::optional<std::string> BayLabels::LabelOf(const std::string& serial) const {
    std::shared_ptr<const BayMap> bays;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        bays = bays_;
    }
    const auto found = bays->find(serial);
    if (found == bays->end()) {
        return std::nullopt;
    }
    return found->second;
}

void BayLabels::Replace(BayMap bays) {
    auto fresh = std::make_shared<const BayMap>(std::move(bays));
    const std::lock_guard<std::mutex> lock(mutex_);
    bays_ = std::move(fresh);
}

}  // namespace hlx_service
