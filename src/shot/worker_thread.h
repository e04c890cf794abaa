// Starting a detached worker thread, the one platform operation of the upload
// worker.
#ifndef HLX_SHOT_WORKER_THREAD_H
#define HLX_SHOT_WORKER_THREAD_H

#include <functional>

namespace HLX {

// Runs `body` on a new detached thread. While the thread lives it keeps the
// library loaded (on Windows it holds a reference to the module and leaves
// through FreeLibraryAndExitThread; on Linux the library is never unloaded).
// Throws std::system_error when the thread cannot be started.
void StartDetachedThread(std::function<void()> body);

}  // namespace HLX

#endif
