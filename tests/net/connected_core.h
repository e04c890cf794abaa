// A mode 0 core connected to a host the way the upload worker connects it,
// for tests that post through PostJson.
#ifndef HLX_TESTS_NET_CONNECTED_CORE_H
#define HLX_TESTS_NET_CONNECTED_CORE_H

#include <chrono>

#include "core/service_core.h"
#include "net/http_transport.h"

namespace hlx_test {

constexpr char kShotPath[] = "/api/shot/sdkshot";

class Connected {
  public:
    explicit Connected(const HLX::ByteString& host,
                       std::chrono::milliseconds bound = HLX::kExchangeBound)
        : core_(HLX::ServiceCore::kUploadMode),
          session_(HLX::http::OpenSession("CorvantisApp")),
          connection_(HLX::http::OpenConnection(session_, host)) {
        core_.internetHandle = session_;
        core_.connectionHandle = connection_;
        core_.exchangeBound = bound;
    }
    ~Connected() {
        HLX::http::CloseHandle(connection_);
        HLX::http::CloseHandle(session_);
    }
    Connected(const Connected&) = delete;
    Connected& operator=(const Connected&) = delete;

    bool Post(const HLX::ByteString& headers, const HLX::ByteString& body) {
        return core_.PostJson(kShotPath, headers, body);
    }
    HLX::http::Handle session() const { return session_; }

  private:
    HLX::ServiceCore core_;
    HLX::http::Handle session_;
    HLX::http::Handle connection_;
};

}  // namespace hlx_test

#endif
