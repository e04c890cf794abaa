// libcurl backend. wininet's handles are modelled by small objects; the
// request goes out whole in SendRequest, and the answer's body is then handed
// out in pieces by QueryDataAvailable / ReadData, as wininet does.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/http_transport_curl.h"

namespace HLX::http {

namespace {

struct Object {
    virtual ~Object() = default;
};

struct Session : Object {
    explicit Session(const char* agent_) : agent(agent_) {}
    std::string agent;
    Timeouts timeouts;
};

struct Connection : Object {
    Connection(const Session& session_, ByteString host_)
        : session(session_), host(std::move(host_)) {}
    const Session& session;
    const ByteString host;
};

struct Request : Object {
    Request(const Connection& connection_, ByteString path_)
        : connection(connection_), path(std::move(path_)) {}
    const Connection& connection;
    const ByteString path;
    std::vector<std::string> headers;
    bool answered = false;
    std::uint32_t status = 0;
    ByteString response;
    std::size_t readOffset = 0;
};

// Bodies are handed out in pieces of at most this size.
constexpr std::size_t kPieceSize = 8192;

template <typename T>
T* As(Handle handle) {
    return dynamic_cast<T*>(static_cast<Object*>(handle));
}

template <typename T, typename... Args>
Handle Make(Args&&... args) {
    std::unique_ptr<Object> object = std::make_unique<T>(std::forward<Args>(args)...);
    return object.release();
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string HeaderName(const std::string& line) {
    std::string name = line.substr(0, line.find(':'));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
        name.pop_back();
    }
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

bool HasHeader(const std::vector<std::string>& headers, const std::string& lowerName) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const std::string& line) { return HeaderName(line) == lowerName; });
}

// Splits a block of CR LF ended lines; a last line without CR LF counts too.
std::vector<std::string> HeaderLines(const ByteString& block) {
    std::vector<std::string> lines;
    const std::string text(block.c_str());  // the block ends at its first zero byte
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            lines.push_back(text.substr(start, end - start));
        }
        start = end + 2;
    }
    return lines;
}

// The answer's body, kept up to one byte past the limit that the client
// reads; a longer answer ends the transfer (a refusal, as the client would
// refuse it anyway) instead of filling memory.
constexpr std::size_t kKeptAnswer = (std::size_t{1} << 20) + 1;

std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* const body = static_cast<ByteString*>(user);
    if (body->size() + size * count > kKeptAnswer) {
        return 0;
    }
    body->append(data, size * count);
    return size * count;
}

void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsHostNameChar(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_';
}

}  // namespace

bool IsValidHost(const ByteString& host) {
    if (host.empty() || host.size() > 255) {
        return false;
    }
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') {
            return false;
        }
        const std::string inner = host.substr(1, host.size() - 2);
        in6_addr address{};
        return inner.find('\0') == std::string::npos &&
               inet_pton(AF_INET6, inner.c_str(), &address) == 1;
    }
    if (host.front() == '.' || host.front() == '-') {
        return false;
    }
    return std::all_of(host.begin(), host.end(),
                       [](char c) { return IsHostNameChar(static_cast<unsigned char>(c)); }) &&
           host.find("..") == std::string::npos;
}

void SetSessionTimeouts(Handle session, const Timeouts& timeouts) {
    if (Session* const s = As<Session>(session)) {
        s->timeouts = timeouts;
    }
}

Handle OpenSession(const char* agent) {
    InitialiseCurlOnce();
    return Make<Session>(agent);
}

Handle OpenConnection(Handle session, const ByteString& server) {
    const Session* const s = As<Session>(session);
    return s == nullptr ? nullptr : Make<Connection>(*s, server);
}

void CloseHandle(Handle handle) {
    std::unique_ptr<Object> owned(static_cast<Object*>(handle));
}

Handle OpenRequest(Handle connection, const ByteString& path) {
    const Connection* const c = As<Connection>(connection);
    return c == nullptr ? nullptr : Make<Request>(*c, path);
}

bool AddRequestHeaders(Handle request, const ByteString& headers, std::uint32_t flags) {
    Request* const r = As<Request>(request);
    if (r == nullptr) {
        return false;
    }
    for (std::string& line : HeaderLines(headers)) {
        if ((flags & kAddHeaderIfNew) != 0 && HasHeader(r->headers, HeaderName(line))) {
            continue;
        }
        r->headers.push_back(std::move(line));
    }
    return true;
}

bool SendRequest(Handle request, const ByteString& body) {
    Request* const r = As<Request>(request);
    if (r == nullptr || r->answered || !IsValidHost(r->connection.host)) {
        return false;
    }
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        return false;
    }
    // The caller's headers, in order. curl's own Accept goes, as wininet sends
    // none, and so does its form Content-Type when the caller gives none; the
    // keep-alive request matches wininet's INTERNET_FLAG_KEEP_CONNECTION.
    std::vector<std::string> lines = r->headers;
    lines.push_back("Accept:");
    if (!HasHeader(r->headers, "connection")) {
        lines.push_back("Connection: Keep-Alive");
    }
    if (!HasHeader(r->headers, "content-type")) {
        lines.push_back("Content-Type:");
    }
    std::unique_ptr<curl_slist, SlistDeleter> list;
    for (const std::string& line : lines) {
        curl_slist* const appended = curl_slist_append(list.get(), line.c_str());
        if (appended == nullptr) {
            return false;
        }
        list.release();
        list.reset(appended);
    }

    const Session& session = r->connection.session;
    const std::string url = "http://" + r->connection.host + r->path;
    CURL* const h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_PORT, 80L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(h, CURLOPT_PROXY, "");  // no proxy from the environment
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_USERAGENT, session.agent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // wininet sends the body at once; never wait for a 100 answer.
    curl_easy_setopt(h, CURLOPT_EXPECT_100_TIMEOUT_MS, 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(session.timeouts.connect.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(session.timeouts.total.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, static_cast<long>(session.timeouts.stall.count() / 1000)));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CollectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &r->response);

    if (curl_easy_perform(h) != CURLE_OK) {
        r->response.clear();
        return false;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    r->status = static_cast<std::uint32_t>(status);
    r->answered = true;
    return true;
}

bool QueryStatusCode(Handle request, std::uint32_t* status) {
    const Request* const r = As<Request>(request);
    if (r == nullptr || !r->answered) {
        return false;
    }
    *status = r->status;
    return true;
}

bool QueryDataAvailable(Handle request, std::uint32_t* available) {
    const Request* const r = As<Request>(request);
    if (r == nullptr || !r->answered) {
        return false;
    }
    *available =
        static_cast<std::uint32_t>(std::min(kPieceSize, r->response.size() - r->readOffset));
    return true;
}

bool ReadData(Handle request, void* buffer, std::uint32_t size, std::uint32_t* read) {
    Request* const r = As<Request>(request);
    if (r == nullptr || !r->answered) {
        *read = 0;
        return false;
    }
    const std::size_t count = std::min<std::size_t>(size, r->response.size() - r->readOffset);
    std::memcpy(buffer, r->response.data() + r->readOffset, count);
    r->readOffset += count;
    *read = static_cast<std::uint32_t>(count);
    return true;
}

}  // namespace HLX::http
