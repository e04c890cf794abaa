// The network front run in this process on a loopback address, behind a
// small handler that answers as the tests ask and records what it saw.
#ifndef HLX_TESTS_SERVICE_FRONT_FIXTURE_H
#define HLX_TESTS_SERVICE_FRONT_FIXTURE_H

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "http_front.h"

// By path: POST /echo answers 200 with the body; GET or HEAD /page a fixed
// page; /json?items=N the JSON of JsonItems(N); /delay?ms=N answers after
// N ms; /drop closes; /stream?pieces=N answers "piece 1\n" ... in N chunks
// (as JSON with json=1; each piece read on a thread of the handler's with
// elsewhere=1, failing when read on another); /held keeps its sender for the
// test to call; anything else 404.
class TestHandler : public hlx_service::RequestHandler {
  public:
    static constexpr char kPage[] = "the page, whole\n";

    TestHandler() = default;
    ~TestHandler() override;  // joins the threads pieces were read on
    TestHandler(const TestHandler&) = delete;
    TestHandler& operator=(const TestHandler&) = delete;

    void Handle(hlx_service::HttpRequest request, hlx_service::AnswerSender answer) override;
    void Refused(const hlx_service::FrontRefusal& refusal) override;

    std::vector<hlx_service::HttpRequest> Requests() const;
    std::vector<hlx_service::FrontRefusal> Refusals() const;
    // Waits until n requests of /held came; their senders, in order.
    std::vector<hlx_service::AnswerSender> TakeHeld(std::size_t n, std::chrono::milliseconds bound);

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<hlx_service::HttpRequest> requests_;
    std::vector<hlx_service::FrontRefusal> refusals_;
    std::vector<hlx_service::AnswerSender> held_;
    std::vector<std::thread> piece_threads_;
};

// The front listening on address, port 0, served on its own threads from
// construction to Stop() (or destruction).
class RunningFront {
  public:
    explicit RunningFront(const std::string& address, const hlx_service::FrontLimits& limits = {},
                          unsigned threads = 2);
    ~RunningFront();
    RunningFront(const RunningFront&) = delete;
    RunningFront& operator=(const RunningFront&) = delete;

    // Empty when it listens, else why not.
    const std::string& failure() const { return failure_; }
    int port() const { return port_; }
    TestHandler& handler() { return handler_; }
    const hlx_service::FrontCounters& counters() const { return counters_; }

    void Stop();
    // Whether Run returned within the bound.
    bool WaitStopped(std::chrono::milliseconds bound);
    // Stops, waits, and destroys the front itself; the handler stays.
    void Destroy();
    // What the front logged; call once it stopped.
    std::string LogText() const;

  private:
    TestHandler handler_;
    hlx_service::FrontCounters counters_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> log_;
    std::unique_ptr<hlx_service::HttpFront> front_;
    std::string failure_;
    int port_ = 0;
    std::future<void> stopped_;
    std::thread runner_;
};

// A POST of body to path (the echo by default) with the extra header lines
// given, and a GET of target; both HTTP/1.1 with a Host.
std::string PostRequest(const std::string& body, const std::string& path = "/echo",
                        const std::string& extra = "");
std::string GetRequest(const std::string& target);

// A JSON array of n objects, {"item":1} to {"item":n}.
std::string JsonItems(int items);

// Waits, in short steps, until the condition holds or the bound passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound);

// A chunked body read whole: its pieces in order, or nothing when the text
// is not whole chunks ended by the last one.
std::optional<std::vector<std::string>> Chunks(std::string_view text);

#endif
