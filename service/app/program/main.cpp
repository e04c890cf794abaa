// shot-service: the shot service a range runs. It takes the shots that hosts
// post, checks each one, keeps the valid ones in its store and answers once
// a shot is committed; a read API, metrics and a live page serve them back.
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "accepted_tokens.h"
#include "bay_labels.h"
#include "descriptor_room.h"
#include "hlx_build_settings.h"
#include "http_front.h"
#include "in_force.h"
#include "listener_role.h"
#include "read_access.h"
#include "read_users.h"
#include "record_file.h"
#include "service_app.h"
#include "service_options.h"
#include "shot_intake.h"
#include "shot_log.h"
#include "shot_pruner.h"
#include "shot_store.h"
#include "signal_watch.h"

namespace {

using namespace hlx_service;

std::string UrlHost(const std::string& address) {
    return address.find(':') == std::string::npos ? address : "[" + address + "]";
}

// Where a browser on this machine finds the page: a service listening on
// every interface is reached through loopback too.
std::string PageUrl(bool tls, const std::string& address, int port) {
    const bool everywhere = address == "0.0.0.0" || address == "::";
    const std::string host = address == "::" ? "::1" : everywhere ? "127.0.0.1" : address;
    const int usual = tls ? 443 : 80;
    return (tls ? "https://" : "http://") + UrlHost(host) +
           (port == usual ? "" : ":" + std::to_string(port)) + "/" +
           (everywhere ? " (or this machine's address)" : "");
}

// Reads the bays file into labels; on a mistake keeps the labels as they
// were and says so. False when the file could not be taken.
bool LoadBays(const std::string& path, BayLabels& labels, bool reload) {
    ParsedBays parsed = ReadBaysFile(path);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "shot-service: %s%s\n", parsed.error.c_str(),
                     reload ? "; keeping the bays read before" : "");
        return false;
    }
    const std::size_t count = parsed.bays.size();
    labels.Replace(std::move(parsed.bays), std::move(parsed.order));
    std::printf("bays: %zu device%s mapped from %s\n", count, count == 1 ? "" : "s", path.c_str());
    std::fflush(stdout);
    return true;
}

// Reads the read users file and hands them to `use`; says how many once
// they are in force, so that whoever reads the line may count on them. On a
// mistake says so and hands nothing: false.
bool LoadReadUsers(const std::string& path, bool reload,
                   const std::function<void(ReadUsers)>& use) {
    ReadUsers::Parsed parsed = ReadUsers::FromFile(path);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "shot-service: %s%s\n", parsed.error.c_str(),
                     reload ? "; keeping the read users read before" : "");
        return false;
    }
    const std::size_t count = parsed.users.size();
    use(std::move(parsed.users));
    std::printf("read users: %zu from %s\n", count, path.c_str());
    std::fflush(stdout);
    return true;
}

// Reads the TLS certificate and key for the front; false, having said why,
// when they cannot be taken.
bool LoadTls(HttpFront& front, const ServiceOptions& options, bool reload) {
    const std::string failed = front.UseTls(options.tls_certificate_path, options.tls_key_path);
    if (!failed.empty()) {
        std::fprintf(stderr, "shot-service: %s%s\n", failed.c_str(),
                     reload ? "; keeping the certificate read before" : "");
        return false;
    }
    std::printf("TLS certificate read from %s\n", options.tls_certificate_path.c_str());
    std::fflush(stdout);
    return true;
}

// The front of one listener, listening; null, having said why, when it cannot.
std::unique_ptr<HttpFront> OpenFront(RequestHandler& handler, const FrontLimits& limits,
                                     FrontCounters& counters, const std::string& address,
                                     int port) {
    auto front = std::make_unique<HttpFront>(handler, limits, counters, stdout);
    const std::string failed = front->Listen(address, port);
    if (!failed.empty()) {
        std::fprintf(stderr, "shot-service: %s\n", failed.c_str());
        return nullptr;
    }
    return front;
}

// Reads the tokens file and hands the tokens to `use`; says how many once
// they are in force. On a mistake keeps the tokens as they were and says so:
// false.
bool ReadTokens(const std::string& path, bool reload,
                const std::function<void(AcceptedTokens)>& use) {
    try {
        AcceptedTokens tokens = AcceptedTokens::FromFile(path);
        const std::size_t count = tokens.size();
        use(std::move(tokens));
        std::printf("tokens: %zu accepted from %s\n", count, path.c_str());
        std::fflush(stdout);
        return true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "shot-service: %s%s\n", error.what(),
                     reload ? "; keeping the tokens read before" : "");
        return false;
    }
}

void SayLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The files read at start and again on SIGHUP that the store does not
// need: the tokens the bays post with and the bays file. False, having said
// why, when one cannot be taken.
struct RangeFiles {
    std::optional<InForce<AcceptedTokens>> tokens;
    BayLabels bays;
};

bool ReadRangeFiles(const ServiceOptions& options, RangeFiles& files) {
    if (!options.tokens_path.empty() &&
        !ReadTokens(options.tokens_path, false,
                    [&](AcceptedTokens read) { files.tokens.emplace(std::move(read)); })) {
        return false;
    }
    return options.bays_path.empty() || LoadBays(options.bays_path, files.bays, false);
}

// The store named by --database; null, having said why, when it cannot be
// opened. It says so when it computes stored flights again.
std::unique_ptr<ShotStore> OpenStore(const ServiceOptions& options) {
    try {
        return OpenShotStore(options.database, {options.database_pool, {options.flight, SayLine}});
    } catch (const StoreOpenError& error) {
        std::fprintf(stderr, "shot-service: %s\n", error.what());
        return nullptr;
    }
}

// Who may read, with --read-users; false, having said why, when the file
// cannot be taken.
bool OpenReadAccess(const ServiceOptions& options, std::optional<ReadAccess>& access) {
    return options.read_users_path.empty() ||
           LoadReadUsers(options.read_users_path, false,
                         [&](ReadUsers users) { access.emplace(std::move(users), SystemMs); });
}

// The connection limits, within the file descriptors the process may open.
FrontLimits ConnectionLimits(const ServiceOptions& options) {
    FrontLimits limits;
    limits.max_connections = options.max_connections;
    limits.max_connections_per_sender = options.max_connections_per_sender;
    const DescriptorRoom room = RaiseDescriptorLimit(ReservedDescriptors(options.database_pool));
    if (room.connections < limits.max_connections) {
        limits.max_connections = room.connections;
        std::printf(
            "connections: at most %zu open at once, not %zu: the process may open %llu "
            "file descriptors (raise LimitNOFILE or ulimit -n)\n",
            limits.max_connections, options.max_connections,
            static_cast<unsigned long long>(room.limit));
    }
    return limits;
}

// The fronts: one for every path, or with --read-port one for the posts
// and one for the reads, each serving only its own paths.
struct Listeners {
    RoleFilter posts_only;
    RoleFilter reads_only;
    std::unique_ptr<HttpFront> posts;
    std::unique_ptr<HttpFront> reads;  // null when one front serves all

    explicit Listeners(RequestHandler& app)
        : posts_only(app, ListenerRole::kPosts), reads_only(app, ListenerRole::kReads) {}
    HttpFront& ForReads() const { return reads ? *reads : *posts; }
};

// Opens the fronts; false, having said why, when one cannot listen.
bool OpenListeners(const ServiceOptions& options, RequestHandler& app, FrontCounters& counters,
                   Listeners& listeners) {
    const bool split = options.read_port >= 0;
    const FrontLimits limits = ConnectionLimits(options);
    listeners.posts = OpenFront(split ? static_cast<RequestHandler&>(listeners.posts_only) : app,
                                limits, counters, options.address, options.port);
    if (listeners.posts && split) {
        listeners.reads = OpenFront(listeners.reads_only, limits, counters, options.read_address,
                                    options.read_port);
    }
    return listeners.posts && (!split || listeners.reads);
}

void SayWhereItListens(const ServiceOptions& options, const Listeners& listeners, bool tls) {
    std::printf("shot-service listening on http://%s:%d%s\n", UrlHost(options.address).c_str(),
                listeners.posts->port(), kShotPath);
    std::printf("shots kept in %s\n", ShownDatabase(options.database).c_str());
    std::printf("ball flight: model %d, %s\n", kBallFlightModelVersion,
                ConditionsText(options.flight).c_str());
    const std::string& page_address = listeners.reads ? options.read_address : options.address;
    std::printf("open %s to watch the shots\n",
                PageUrl(tls, page_address, listeners.ForReads().port()).c_str());
    std::fflush(stdout);
}

// On SIGHUP: every file read again, each kept as it was on a mistake.
void ReadFilesAgain(const ServiceOptions& options, RangeFiles& files,
                    std::optional<ReadAccess>& access, Listeners& listeners, bool tls) {
    if (!options.bays_path.empty()) {
        LoadBays(options.bays_path, files.bays, true);
    }
    if (files.tokens) {
        ReadTokens(options.tokens_path, true,
                   [&](AcceptedTokens read) { files.tokens->Replace(std::move(read)); });
    }
    if (tls) {
        LoadTls(*listeners.reads, options, true);
    }
    if (access) {
        LoadReadUsers(options.read_users_path, true,
                      [&](ReadUsers users) { access->Replace(std::move(users)); });
    }
}

void StopListeners(Listeners& listeners) {
    listeners.posts->Stop();
    if (listeners.reads) {
        listeners.reads->Stop();
    }
}

// Serves until a signal stops the fronts, or either front ends, which ends
// the other.
void RunListeners(Listeners& listeners, unsigned threads) {
    std::thread reading;
    if (listeners.reads) {
        reading = std::thread([&] {
            listeners.reads->Run(threads);
            listeners.posts->Stop();
        });
    }
    listeners.posts->Run(threads);
    if (listeners.reads) {
        listeners.reads->Stop();
        reading.join();
    }
}

// 0 when a signal stopped the service, as it should be stopped.
int SayHowItStopped(const SignalWatch& signals) {
    if (!signals.stopped()) {
        std::fputs("shot-service: the front stopped unexpectedly\n", stderr);
        return 1;
    }
    std::puts("shot-service stopped");
    std::fflush(stdout);
    return 0;
}

int Serve(const ServiceOptions& options, SignalWatch& signals) {
    RangeFiles files;
    if (!ReadRangeFiles(options, files)) {
        return 2;
    }
    hlx_tools::RecordFile record(options.record_path);
    if (record.failed()) {
        std::fprintf(stderr, "shot-service: cannot open %s\n", options.record_path.c_str());
        return 1;
    }
    const std::unique_ptr<ShotStore> store = OpenStore(options);
    if (!store) {
        return 2;
    }
    std::optional<ReadAccess> access;
    if (!OpenReadAccess(options, access)) {
        store->Close();
        return 2;
    }

    FrontCounters counters;
    ShotLog log(stdout, options.record_path.empty() ? nullptr : &record);
    ShotIntake intake(*store, files.tokens ? &*files.tokens : nullptr, files.bays, log,
                      {options.status, std::chrono::milliseconds(options.delay_ms), options.drop},
                      SystemMs, options.flight,
                      options.only_mapped_bays ? BayRule::kMappedOnly : BayRule::kAny);
    ServiceApp app(*store, counters, intake, access ? &*access : nullptr,
                   {ReadThreads(options), ReadQueue(options)});
    Listeners listeners(app);
    if (!OpenListeners(options, app, counters, listeners)) {
        store->Close();
        return 1;
    }
    const bool tls = !options.tls_certificate_path.empty();
    if (tls && !LoadTls(*listeners.reads, options, false)) {
        store->Close();
        return 2;
    }
    SayWhereItListens(options, listeners, tls);

    std::optional<ShotPruner> pruner;
    if (options.keep_days > 0) {
        pruner.emplace(*store, PruneSettings{options.keep_days, SystemMs}, SayLine);
        pruner->Start();
    }
    signals.Start([&] { ReadFilesAgain(options, files, access, listeners, tls); },
                  [&] { StopListeners(listeners); });
    RunListeners(listeners, options.threads);
    signals.Finish();
    // Checks still queued are dropped; none is left to use the store.
    access.reset();
    pruner.reset();
    // Answers every shot still queued, then stops the writer.
    store->Close();
    return SayHowItStopped(signals);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string default_address = HLX::settings::kDefaultShotServer;
    const ParsedOptions parsed =
        ParseServiceOptions(std::vector<std::string>(argv + 1, argv + argc), default_address);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "shot-service: %s\n%s", parsed.error.c_str(),
                     ServiceUsage(default_address).c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(ServiceUsage(default_address).c_str(), stdout);
        return 0;
    }
    // A client that hangs up must not end the process while an answer is written.
    std::signal(SIGPIPE, SIG_IGN);
    // Before the store's and the front's threads start, so that they
    // inherit the blocked signals.
    SignalWatch signals;
    return Serve(parsed.options, signals);
}
