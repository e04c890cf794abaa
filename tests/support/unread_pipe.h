// A log destination that nobody reads: a FIFO without a reader, or on
// Windows a named pipe whose server never reads. Opening such a FIFO for
// writing blocks unless the opener asks not to wait.
#ifndef HLX_TESTS_SUPPORT_UNREAD_PIPE_H
#define HLX_TESTS_SUPPORT_UNREAD_PIPE_H

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace hlx_test {

class UnreadPipe {
  public:
    // Made in `folder` (POSIX); Windows pipes live in the pipe namespace.
    explicit UnreadPipe(const std::string& folder) {
#if defined(_WIN32)
        (void)folder;
        path_ = "\\\\.\\pipe\\CorvantisSDK-unread-" + std::to_string(GetCurrentProcessId());
        handle_ = CreateNamedPipeA(path_.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                   1, 0, 0, 0, nullptr);
        made_ = handle_ != INVALID_HANDLE_VALUE;
#else
        path_ = folder + "unread.fifo";
        unlink(path_.c_str());
        made_ = mkfifo(path_.c_str(), 0600) == 0;
#endif
    }
    ~UnreadPipe() {
#if defined(_WIN32)
        if (made_) {
            CloseHandle(handle_);
        }
#else
        unlink(path_.c_str());
#endif
    }
    UnreadPipe(const UnreadPipe&) = delete;
    UnreadPipe& operator=(const UnreadPipe&) = delete;

    bool Made() const {
        return made_;
    }
    const std::string& Path() const {
        return path_;
    }

  private:
    std::string path_;
    bool made_ = false;
#if defined(_WIN32)
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#endif
};

}  // namespace hlx_test

#endif
