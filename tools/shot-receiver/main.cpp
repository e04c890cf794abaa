// shot-receiver: a local stand-in for the shot service. It accepts shot
// messages, checks each one, prints and records it, and answers as told, so
// that a host integration can be tried on one machine; a live page shows the
// messages as they arrive.
#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "exclusive_port.h"
#include "gated_server.h"
#include "hlx_build_settings.h"
#include "message_store.h"
#include "page_routes.h"
#include "receiver_options.h"
#include "record_file.h"
#include "shot_endpoint.h"
#include "stop_on_signal.h"

namespace {

std::string UrlHost(const std::string& address) {
    return address.find(':') == std::string::npos ? address : "[" + address + "]";
}

// Where a browser on this machine finds the page: a receiver listening on
// every interface is reached through loopback too.
std::string PageUrl(const std::string& address, int port) {
    const bool everywhere = address == "0.0.0.0" || address == "::";
    const std::string host = address == "::" ? "::1" : everywhere ? "127.0.0.1" : address;
    return "http://" + UrlHost(host) + (port == 80 ? "" : ":" + std::to_string(port)) +
           hlx_tools::kPagePath + (everywhere ? " (or this machine's address)" : "");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace hlx_tools;
    const std::string default_address = HLX::settings::kDefaultShotServer;
    const ParsedOptions parsed =
        ParseReceiverOptions(std::vector<std::string>(argv + 1, argv + argc), default_address);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "shot-receiver: %s\n%s", parsed.error.c_str(),
                     ReceiverUsage(default_address).c_str());
        return 2;
    }
    const ReceiverOptions& options = parsed.options;
    if (options.help) {
        std::fputs(ReceiverUsage(default_address).c_str(), stdout);
        return 0;
    }
    // A client that hangs up must not end the process while an answer is written.
    std::signal(SIGPIPE, SIG_IGN);

    RecordFile record(options.record_path);
    if (record.failed()) {
        std::fprintf(stderr, "shot-receiver: cannot open %s\n", options.record_path.c_str());
        return 1;
    }
    MessageStore store;  // outlives the server, whose handlers use it
    GatedServer server;
    ShotEndpoint endpoint(options, record, store);
    endpoint.Register(server);
    RegisterPageRoutes(server, store);
    UseExclusivePort(server);

    int port = options.port;
    const bool bound = port == 0 ? (port = server.bind_to_any_port(options.address)) > 0
                                 : server.bind_to_port(options.address, port);
    if (!bound) {
        std::fprintf(stderr, "shot-receiver: cannot listen on %s port %d\n",
                     options.address.c_str(), options.port);
        return 1;
    }
    // From here on a signal stops the server cleanly; started after the bind
    // so that the listening socket is complete before another thread sees it.
    const StopOnSignal stopper(server);
    std::printf("shot-receiver listening on http://%s:%d%s\n", UrlHost(options.address).c_str(),
                port, kShotPath);
    std::printf("open %s to watch the shots\n", PageUrl(options.address, port).c_str());
    std::fflush(stdout);
    server.listen_after_bind();
    if (!stopper.signalled()) {
        std::fputs("shot-receiver: the server stopped unexpectedly\n", stderr);
        return 1;
    }
    std::puts("shot-receiver stopped");
    std::fflush(stdout);
    return 0;
}
