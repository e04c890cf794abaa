#include "shot/upload_worker.h"

namespace HLX {

// Empty until the upload worker replaces this file.
void StartUploadWorker(std::chrono::milliseconds /*delay*/) {}

}  // namespace HLX
