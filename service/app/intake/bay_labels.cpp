#include "bay_labels.h"

namespace hlx_service {

std::shared_ptr<const BayLabels::Bays> BayLabels::Current() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return bays_;
}

std::optional<std::string> BayLabels::LabelOf(const std::string& serial) const {
    const std::shared_ptr<const Bays> bays = Current();
    const auto found = bays->by_serial.find(serial);
    if (found == bays->by_serial.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<std::string> BayLabels::Order() const {
    return Current()->order;
}

void BayLabels::Replace(BayMap bays, std::vector<std::string> order) {
    auto fresh = std::make_shared<const Bays>(Bays{std::move(bays), std::move(order)});
    const std::lock_guard<std::mutex> lock(mutex_);
    bays_ = std::move(fresh);
}

}  // namespace hlx_service
