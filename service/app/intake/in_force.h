// A setting read from a file and swapped whole when the file is read again,
// so that a request sees either the old value or the new one.
#ifndef HLX_SERVICE_IN_FORCE_H
#define HLX_SERVICE_IN_FORCE_H

#include <memory>
#include <mutex>

namespace hlx_service {

template <class T>
class InForce {
  public:
    explicit InForce(T value) : value_(std::make_shared<const T>(std::move(value))) {}

    std::shared_ptr<const T> Get() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }

    void Replace(T value) {
        auto replaced = std::make_shared<const T>(std::move(value));
        const std::lock_guard<std::mutex> lock(mutex_);
        value_ = std::move(replaced);
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const T> value_;
};

}  // namespace hlx_service

#endif
