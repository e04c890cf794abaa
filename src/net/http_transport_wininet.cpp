// wininet backend: each operation is one synchronous wininet call. A request
// also carries its deadline: before each call its time-outs are set to what
// is left, and a timer closes the request handle at the deadline, which ends
// a call that is still blocked in it.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "net/http_transport.h"

namespace HLX::http {

namespace {

HINTERNET AsInternet(Handle handle) {
    return static_cast<HINTERNET>(handle);
}

struct TimerClose {
    void operator()(PTP_TIMER timer) const {
        // Cancel, wait for a callback under way, then free the timer.
        SetThreadpoolTimer(timer, nullptr, 0, 0);
        WaitForThreadpoolTimerCallbacks(timer, TRUE);
        CloseThreadpoolTimer(timer);
    }
};

class Request {
  public:
    Request(HINTERNET handle, Deadline deadline) : handle_(handle), deadline_(deadline) {}

    ~Request() {
        timer_.reset();  // no close from the timer after this point
        Close();
    }

    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // Arms the timer that closes the handle at the deadline.
    void Arm() {
        timer_.reset(CreateThreadpoolTimer(&OnDeadline, this, nullptr));
        if (!timer_) {
            return;  // the time-outs of each call still bound it
        }
        const auto left = std::max(Left(), std::chrono::milliseconds(0));
        // Relative due time: negative, in units of 100 ns.
        const LONGLONG due = -static_cast<LONGLONG>(left.count()) * 10000;
        FILETIME when;
        when.dwLowDateTime = static_cast<DWORD>(due & 0xFFFFFFFF);
        when.dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(due) >> 32);
        SetThreadpoolTimer(timer_.get(), &when, 0, 0);
    }

    // The handle for the next call, with its time-outs set to what is left
    // of the exchange; null once the deadline has passed or the timer closed
    // the handle.
    HINTERNET Prepare() {
        const auto left = Left();
        if (left <= std::chrono::milliseconds(0)) {
            return nullptr;
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) {
            return nullptr;
        }
        DWORD milliseconds = static_cast<DWORD>(std::max<long long>(1, left.count()));
        for (const DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                                   INTERNET_OPTION_RECEIVE_TIMEOUT}) {
            InternetSetOptionA(handle_, option, &milliseconds, sizeof milliseconds);
        }
        return handle_;
    }

    // The handle for a call that does not wait on the server.
    HINTERNET Current() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return closed_ ? nullptr : handle_;
    }

    // The answer's status, kept once read, so that a status that arrived
    // before the deadline still counts after the timer closed the handle.
    bool Status(DWORD& status) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!closed_ && status_ == 0) {
            DWORD value = 0;
            DWORD length = sizeof value;
            if (HttpQueryInfoA(handle_, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &value,
                               &length, nullptr) != FALSE) {
                status_ = value;
            }
        }
        if (status_ == 0) {
            return false;
        }
        status = status_;
        return true;
    }

  private:
    static VOID CALLBACK OnDeadline(PTP_CALLBACK_INSTANCE, PVOID self, PTP_TIMER) {
        static_cast<Request*>(self)->Close();
    }

    // wininet reuses handle values, so the handle is closed exactly once,
    // by the timer or by the owner, whichever comes first.
    void Close() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!closed_) {
            InternetCloseHandle(handle_);
            closed_ = true;
        }
    }

    // Rounded up, so that no time-out falls before the deadline.
    std::chrono::milliseconds Left() const {
        return std::chrono::ceil<std::chrono::milliseconds>(deadline_ -
                                                            std::chrono::steady_clock::now());
    }

    const HINTERNET handle_;
    const Deadline deadline_;
    std::mutex mutex_;
    bool closed_ = false;
    DWORD status_ = 0;
    std::unique_ptr<TP_TIMER, TimerClose> timer_;
};

Request* AsRequest(Handle handle) {
    return static_cast<Request*>(handle);
}

}  // namespace

Handle OpenSession(const char* agent) {
    return InternetOpenA(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
}

Handle OpenConnection(Handle session, const ByteString& server) {
    return InternetConnectA(AsInternet(session), server.c_str(), INTERNET_INVALID_PORT_NUMBER,
                            nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
}

void CloseHandle(Handle handle) {
    if (handle != nullptr) {
        InternetCloseHandle(AsInternet(handle));
    }
}

Handle OpenRequest(Handle connection, const ByteString& path, Deadline deadline) {
    const HINTERNET handle =
        HttpOpenRequestA(AsInternet(connection), "POST", path.c_str(), nullptr, nullptr, nullptr,
                         INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_FORMS_SUBMIT, 0);
    if (handle == nullptr) {
        return nullptr;
    }
    auto request = std::make_unique<Request>(handle, deadline);
    request->Arm();
    return request.release();
}

void CloseRequest(Handle request) {
    const std::unique_ptr<Request> owned(AsRequest(request));
}

bool AddRequestHeaders(Handle request, const ByteString& headers, std::uint32_t flags) {
    const HINTERNET handle = request == nullptr ? nullptr : AsRequest(request)->Current();
    return HttpAddRequestHeadersA(handle, headers.c_str(), static_cast<DWORD>(-1), flags) != FALSE;
}

bool SendRequest(Handle request, const ByteString& body) {
    const HINTERNET handle = request == nullptr ? nullptr : AsRequest(request)->Prepare();
    if (handle == nullptr) {
        return false;
    }
    // wininet takes the optional data as non-const; it only reads it.
    void* const data = body.empty() ? nullptr : const_cast<char*>(body.data());
    const BOOL sent = HttpSendRequestA(handle, nullptr, 0, data, static_cast<DWORD>(body.size()));
    DWORD status = 0;
    AsRequest(request)->Status(status);  // keep it before the deadline can strike
    return sent != FALSE;
}

bool QueryStatusCode(Handle request, std::uint32_t* status) {
    DWORD value = *status;
    const bool ok = request != nullptr && AsRequest(request)->Status(value);
    *status = value;
    return ok;
}

bool QueryDataAvailable(Handle request, std::uint32_t* available) {
    const HINTERNET handle = request == nullptr ? nullptr : AsRequest(request)->Prepare();
    if (handle == nullptr) {
        return false;
    }
    DWORD count = *available;
    const BOOL ok = InternetQueryDataAvailable(handle, &count, 0, 0);
    *available = count;
    return ok != FALSE;
}

bool ReadData(Handle request, void* buffer, std::uint32_t size, std::uint32_t* read) {
    const HINTERNET handle = request == nullptr ? nullptr : AsRequest(request)->Prepare();
    *read = 0;
    if (handle == nullptr) {
        return false;
    }
    DWORD count = 0;
    const BOOL ok = InternetReadFile(handle, buffer, size, &count);
    *read = count;
    return ok != FALSE;
}

}  // namespace HLX::http
