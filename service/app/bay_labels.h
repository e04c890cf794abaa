// The bay labels in force, swapped whole when the bays file is read again,
// so that a post sees either the old map or the new one.
#ifndef HLX_SERVICE_BAY_LABELS_H
#define HLX_SERVICE_BAY_LABELS_H

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bays_file.h"

namespace hlx_service {

class BayLabels {
  public:
    BayLabels() : bays_(std::make_shared<const BayMap>()) {}
    explicit BayLabels(BayMap bays) : bays_(std::make_shared<const BayMap>(std::move(bays))) {}

    std::optional<std::string> LabelOf(const std::string& serial) const;
    void Replace(BayMap bays);

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const BayMap> bays_;
};

}  // namespace hlx_service

#endif
