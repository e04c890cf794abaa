// Storage for an object that is built once and destroyed only on request.
#ifndef HLX_BASE_NO_DESTRUCTOR_H
#define HLX_BASE_NO_DESTRUCTOR_H

#include <new>
#include <utility>

namespace HLX {

// Holds a T in place and never runs its destructor by itself, so that
// detached threads may still use the object while the process exits. Its
// owner may destroy it once, with Destroy, when it knows nobody can use it
// any more (the library being unloaded).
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

    // Not to be called once the object is destroyed.
    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

    // Runs T's destructor; later calls do nothing.
    void Destroy() noexcept {
        if (!destroyed_) {
            destroyed_ = true;
            get().~T();
        }
    }

  private:
    alignas(T) unsigned char storage_[sizeof(T)];
    bool destroyed_ = false;
};

}  // namespace HLX

#endif
