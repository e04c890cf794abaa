// A std::mutex that gives its native mutex back when destroyed.
#ifndef HLX_BASE_MUTEX_H
#define HLX_BASE_MUTEX_H

#include <mutex>

namespace HLX {

// libstdc++ does not destroy the native mutex of a std::mutex whose native
// type has a static initialiser, and winpthread (MinGW) makes that native
// mutex on the heap at its first lock: every used std::mutex would leave a
// block behind. Elsewhere this is std::mutex as it is.
class Mutex : public std::mutex {
  public:
    Mutex() = default;
    ~Mutex() {
#if defined(__GLIBCXX__) && defined(__GTHREAD_MUTEX_INIT)
        __gthread_mutex_destroy(native_handle());
#endif
    }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
};

}  // namespace HLX

#endif
