#include "service/front_fixture.h"

#include <charconv>

namespace {

using hlx_service::AnswerSender;
using hlx_service::FrontRefusal;
using hlx_service::HttpAnswer;
using hlx_service::HttpRequest;

// The number after "name=" in the target's query, or fallback.
int QueryNumber(const std::string& target, const std::string& name, int fallback) {
    const std::size_t at = target.find(name + "=");
    if (at == std::string::npos) {
        return fallback;
    }
    int value = fallback;
    const char* start = target.data() + at + name.size() + 1;
    std::from_chars(start, target.data() + target.size(), value);
    return value;
}

HttpAnswer Text(int status, std::string body) {
    HttpAnswer answer;
    answer.status = status;
    answer.content_type = "text/plain; charset=utf-8";
    answer.body = std::move(body);
    return answer;
}

thread_local bool on_piece_thread = false;  // set on the threads pieces are read on

}  // namespace

std::string JsonItems(int items) {
    std::string json = "[";
    for (int i = 1; i <= items; ++i) {
        json += (i == 1 ? "" : ",") + std::string("{\"item\":") + std::to_string(i) + "}";
    }
    return json + "]";
}

void TestHandler::Handle(HttpRequest request, AnswerSender answer) {
    const std::string path = request.target.substr(0, request.target.find('?'));
    const std::string method = request.method;
    const std::string target = request.target;
    const std::string body = request.body;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(request));
        if (path == "/held") {
            held_.push_back(std::move(answer));
            changed_.notify_all();
            return;
        }
        changed_.notify_all();
    }
    if (path == "/echo" && method == "POST") {
        answer(Text(200, body));
    } else if (path == "/page" && (method == "GET" || method == "HEAD")) {
        answer(Text(200, kPage));
    } else if (path == "/delay") {
        HttpAnswer delayed = Text(200, "late\n");
        delayed.delay = std::chrono::milliseconds(QueryNumber(target, "ms", 0));
        answer(std::move(delayed));
    } else if (path == "/drop") {
        HttpAnswer dropped;
        dropped.drop = true;
        answer(std::move(dropped));
    } else if (path == "/json") {
        HttpAnswer json = Text(200, JsonItems(QueryNumber(target, "items", 1)));
        json.content_type = "application/json";
        answer(std::move(json));
    } else if (path == "/stream") {
        HttpAnswer streamed = Text(200, "");
        if (QueryNumber(target, "json", 0) == 1) {
            streamed.content_type = "application/json";
        }
        const int pieces = QueryNumber(target, "pieces", 1);
        const int fail_after = QueryNumber(target, "fail-after", -1);
        const bool elsewhere = QueryNumber(target, "elsewhere", 0) == 1;
        streamed.stream = [next = 0, pieces, fail_after, elsewhere]() mutable {
            if (next == fail_after) {
                throw std::runtime_error("the source of the answer failed");
            }
            if (elsewhere && !on_piece_thread) {
                throw std::runtime_error("a piece was read on the front's thread");
            }
            return next < pieces ? "piece " + std::to_string(++next) + "\n" : std::string();
        };
        if (elsewhere) {
            streamed.stream_runner = [this](std::function<void()> piece) {
                const std::lock_guard<std::mutex> lock(mutex_);
                piece_threads_.emplace_back([piece = std::move(piece)] {
                    on_piece_thread = true;
                    piece();
                });
            };
        }
        answer(std::move(streamed));
    } else if (path == "/throw") {
        throw std::runtime_error("the handler failed");
    } else {
        answer(Text(404, "no such page\n"));
    }
}

TestHandler::~TestHandler() {
    std::vector<std::thread> threads;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        threads.swap(piece_threads_);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void TestHandler::Refused(const FrontRefusal& refusal) {
    const std::lock_guard<std::mutex> lock(mutex_);
    refusals_.push_back(refusal);
    changed_.notify_all();
}

std::vector<HttpRequest> TestHandler::Requests() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<FrontRefusal> TestHandler::Refusals() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return refusals_;
}

std::vector<AnswerSender> TestHandler::TakeHeld(std::size_t n, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, bound, [&] { return held_.size() >= n; })) {
        return {};
    }
    std::vector<AnswerSender> held = std::move(held_);
    held_.clear();
    return held;
}

RunningFront::RunningFront(const std::string& address, const hlx_service::FrontLimits& limits,
                           unsigned threads)
    : log_(std::tmpfile(), &std::fclose),
      front_(std::make_unique<hlx_service::HttpFront>(handler_, limits, counters_, log_.get())) {
    failure_ = front_->Listen(address, 0);
    if (!failure_.empty()) {
        return;
    }
    port_ = front_->port();
    std::packaged_task<void()> run([this, threads] { front_->Run(threads); });
    stopped_ = run.get_future();
    runner_ = std::thread(std::move(run));
}

RunningFront::~RunningFront() {
    Destroy();
}

void RunningFront::Stop() {
    if (front_) {
        front_->Stop();
    }
}

bool RunningFront::WaitStopped(std::chrono::milliseconds bound) {
    return !stopped_.valid() || stopped_.wait_for(bound) == std::future_status::ready;
}

void RunningFront::Destroy() {
    Stop();
    if (runner_.joinable()) {
        runner_.join();
    }
    front_.reset();
}

std::string RunningFront::LogText() const {
    std::fflush(log_.get());
    std::rewind(log_.get());
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, log_.get())) > 0) {
        text.append(buffer, got);
    }
    return text;
}

std::string PostRequest(const std::string& body, const std::string& path,
                        const std::string& extra) {
    return "POST " + path + " HTTP/1.1\r\nHost: front\r\n" + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string GetRequest(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: front\r\n\r\n";
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::optional<std::vector<std::string>> Chunks(std::string_view text) {
    std::vector<std::string> pieces;
    for (;;) {
        const std::size_t line_end = text.find("\r\n");
        if (line_end == std::string_view::npos) {
            return std::nullopt;
        }
        std::size_t size = 0;
        const auto [stop, error] = std::from_chars(text.data(), text.data() + line_end, size, 16);
        if (error != std::errc() || stop != text.data() + line_end) {
            return std::nullopt;
        }
        text.remove_prefix(line_end + 2);
        if (size == 0) {
            return text == "\r\n" ? std::optional(pieces) : std::nullopt;
        }
        if (text.size() < size + 2 || text.substr(size, 2) != "\r\n") {
            return std::nullopt;
        }
        pieces.emplace_back(text.substr(0, size));
        text.remove_prefix(size + 2);
    }
}
