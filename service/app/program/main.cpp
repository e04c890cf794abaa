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

int Serve(const ServiceOptions& options, SignalWatch& signals) {
    std::optional<InForce<AcceptedTokens>> tokens;
    if (!options.tokens_path.empty()) {
        if (!ReadTokens(options.tokens_path, false,
                        [&](AcceptedTokens read) { tokens.emplace(std::move(read)); })) {
            return 2;
        }
    }
    BayLabels bays;
    if (!options.bays_path.empty() && !LoadBays(options.bays_path, bays, false)) {
        return 2;
    }
    hlx_tools::RecordFile record(options.record_path);
    if (record.failed()) {
        std::fprintf(stderr, "shot-service: cannot open %s\n", options.record_path.c_str());
        return 1;
    }
    std::unique_ptr<ShotStore> store;
    try {
        // The store says so when it computes stored flights again.
        const StoreLog store_log = [](const std::string& line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        };
        store =
            OpenShotStore(options.database, {options.database_pool, {options.flight, store_log}});
    } catch (const StoreOpenError& error) {
        std::fprintf(stderr, "shot-service: %s\n", error.what());
        return 2;
    }

    std::optional<ReadAccess> access;
    if (!options.read_users_path.empty()) {
        if (!LoadReadUsers(options.read_users_path, false,
                           [&](ReadUsers users) { access.emplace(std::move(users), SystemMs); })) {
            store->Close();
            return 2;
        }
    }

    FrontCounters counters;
    ShotLog log(stdout, options.record_path.empty() ? nullptr : &record);
    ShotIntake intake(*store, tokens ? &*tokens : nullptr, bays, log,
                      {options.status, std::chrono::milliseconds(options.delay_ms), options.drop},
                      SystemMs, options.flight,
                      options.only_mapped_bays ? BayRule::kMappedOnly : BayRule::kAny);
    ServiceApp app(*store, counters, intake, access ? &*access : nullptr,
                   {ReadThreads(options), ReadQueue(options)});
    const bool split = options.read_port >= 0;
    RoleFilter posts_only(app, ListenerRole::kPosts);
    RoleFilter reads_only(app, ListenerRole::kReads);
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
    const std::unique_ptr<HttpFront> front =
        OpenFront(split ? static_cast<RequestHandler&>(posts_only) : app, limits, counters,
                  options.address, options.port);
    std::unique_ptr<HttpFront> reads;
    if (front && split) {
        reads = OpenFront(reads_only, limits, counters, options.read_address, options.read_port);
    }
    if (!front || (split && !reads)) {
        store->Close();
        return 1;
    }
    const bool tls = !options.tls_certificate_path.empty();
    if (tls && !LoadTls(*reads, options, false)) {
        store->Close();
        return 2;
    }
    HttpFront& read_front = split ? *reads : *front;
    std::printf("shot-service listening on http://%s:%d%s\n", UrlHost(options.address).c_str(),
                front->port(), kShotPath);
    std::printf("shots kept in %s\n", ShownDatabase(options.database).c_str());
    std::printf("ball flight: model %d, %s\n", kBallFlightModelVersion,
                ConditionsText(options.flight).c_str());
    std::printf(
        "open %s to watch the shots\n",
        PageUrl(tls, split ? options.read_address : options.address, read_front.port()).c_str());
    std::fflush(stdout);

    std::optional<ShotPruner> pruner;
    if (options.keep_days > 0) {
        pruner.emplace(*store, PruneSettings{options.keep_days, SystemMs},
                       [](const std::string& line) {
                           std::printf("%s\n", line.c_str());
                           std::fflush(stdout);
                       });
        pruner->Start();
    }

    signals.Start(
        [&] {
            if (!options.bays_path.empty()) {
                LoadBays(options.bays_path, bays, true);
            }
            if (tokens) {
                ReadTokens(options.tokens_path, true,
                           [&](AcceptedTokens read) { tokens->Replace(std::move(read)); });
            }
            if (tls) {
                LoadTls(*reads, options, true);
            }
            if (access) {
                LoadReadUsers(options.read_users_path, true,
                              [&](ReadUsers users) { access->Replace(std::move(users)); });
            }
        },
        [&] {
            front->Stop();
            if (reads) {
                reads->Stop();
            }
        });
    std::thread reading;
    if (reads) {
        reading = std::thread([&] {
            reads->Run(options.threads);
            // Either front ending ends the service.
            front->Stop();
        });
    }
    front->Run(options.threads);
    if (reads) {
        reads->Stop();
        reading.join();
    }
    signals.Finish();
    // Checks still queued are dropped; none is left to use the store.
    access.reset();
    pruner.reset();
    // Answers every shot still queued, then stops the writer.
    store->Close();
    if (!signals.stopped()) {
        std::fputs("shot-service: the front stopped unexpectedly\n", stderr);
        return 1;
    }
    std::puts("shot-service stopped");
    std::fflush(stdout);
    return 0;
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
