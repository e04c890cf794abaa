// Storage for an object that is built once and never destroyed.
#ifndef HLX_BASE_NO_DESTRUCTOR_H
#define HLX_BASE_NO_DESTRUCTOR_H

#include <new>
#include <utility>

namespace HLX {

// Holds a T in place and deliberately never runs its destructor, so that
// detached threads may still use the object while the process exits.
template <class T>
class NoDestructor {
  public:
    template <class... Args>
    explicit NoDestructor(Args&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    ~NoDestructor() = default;
    NoDestructor(const NoDestructor&) = delete;
    NoDestructor& operator=(const NoDestructor&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

  private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace HLX

#endif
