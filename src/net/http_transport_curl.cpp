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
#include <string_view>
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
};

struct Connection : Object {
    Connection(const Session& session_, ByteString host_)
        : session(session_), host(std::move(host_)) {}
    const Session& session;
    const ByteString host;
};

struct Request : Object {
    Request(const Connection& connection_, ByteString path_, Deadline deadline_)
        : connection(connection_), path(std::move(path_)), deadline(deadline_) {}
    const Connection& connection;
    const ByteString path;
    const Deadline deadline;
    std::vector<std::string> headers;
    // The answer's head arrived whole (wininet's send returns only then).
    bool headComplete = false;
    bool answered = false;
    std::uint32_t status = 0;
    ByteString response;
    std::size_t readOffset = 0;
    CURL* curl = nullptr;  // while the transfer runs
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

// The answer's body is kept up to the most the client reads; a longer answer
// ends the transfer there instead of filling memory. The status, already
// received, still stands.
constexpr std::size_t kKeptAnswer = std::size_t{1} << 20;

std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* const body = static_cast<ByteString*>(user);
    const std::size_t length = size * count;
    const std::size_t room = kKeptAnswer - body->size();
    body->append(data, std::min(length, room));
    return length <= room ? length : 0;  // 0 ends the transfer
}

// Marks the request once the empty line ends a final (not 1xx) answer head.
std::size_t NoteHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
    auto* const request = static_cast<Request*>(user);
    const std::string_view line(data, size * count);
    if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(request->curl, CURLINFO_RESPONSE_CODE, &status);
        request->headComplete = status >= 200;
    }
    return size * count;
}

void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// ASCII classes spelled out: isalnum would follow the process locale, where
// a single-byte code page counts letters above 0x7F too.
bool IsHostNameChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// What is left of the exchange, rounded up to whole milliseconds so that
// curl never gives up before the deadline; zero once it has passed.
long RemainingMilliseconds(Deadline deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0L : static_cast<long>(left.count());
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

void CloseRequest(Handle request) {
    CloseHandle(request);
}

Handle OpenRequest(Handle connection, const ByteString& path, Deadline deadline) {
    const Connection* const c = As<Connection>(connection);
    return c == nullptr ? nullptr : Make<Request>(*c, path, deadline);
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
    const long remaining = RemainingMilliseconds(r->deadline);
    if (remaining == 0) {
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

    // No CURLOPT_PROXY: libcurl then takes the platform's proxy settings, the
    // environment's http_proxy, all_proxy and no_proxy, as wininet's
    // preconfigured session takes the machine's.
    const Session& session = r->connection.session;
    const std::string url = "http://" + r->connection.host + r->path;
    CURL* const h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_PORT, 80L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_USERAGENT, session.agent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // wininet sends the body at once; never wait for a 100 answer.
    curl_easy_setopt(h, CURLOPT_EXPECT_100_TIMEOUT_MS, 0L);
    // The whole transfer, name resolution and connecting included.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, remaining);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CollectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &r->response);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &NoteHeaderLine);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, r);

    r->curl = h;
    const CURLcode result = curl_easy_perform(h);
    r->curl = nullptr;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // A status whose head arrived whole stands even when the transfer failed
    // after it (deadline, reset, a body past what is kept), as with wininet.
    if (!r->headComplete || status == 0) {
        r->response.clear();
        return false;
    }
    r->status = static_cast<std::uint32_t>(status);
    r->answered = true;
    return result == CURLE_OK;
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
