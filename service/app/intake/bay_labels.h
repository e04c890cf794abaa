// The bay labels in force, swapped whole when the bays file is read again,
// so that a post sees either the old map or the new one.
#ifndef HLX_SERVICE_BAY_LABELS_H
#define HLX_SERVICE_BAY_LABELS_H

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bays_file.h"

namespace hlx_service {

class BayLabels {
  public:
    BayLabels() : bays_(std::make_shared<const Bays>()) {}
    // order: the labels as the bays file lists them.
    BayLabels(BayMap bays, std::vector<std::string> order)
        : bays_(std::make_shared<const Bays>(Bays{std::move(bays), std::move(order)})) {}

    std::optional<std::string> LabelOf(const std::string& serial) const;
    // Each label once, in the bays file's order.
    std::vector<std::string> Order() const;
    void Replace(BayMap bays, std::vector<std::string> order);

  private:
    struct Bays {
        BayMap by_serial;
        std::vector<std::string> order;
    };
    std::shared_ptr<const Bays> Current() const;

    mutable std::mutex mutex_;
    std::shared_ptr<const Bays> bays_;
};

}  // namespace hlx_service

#endif
