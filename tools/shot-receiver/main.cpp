// shot-receiver: a local stand-in for the shot service. It accepts shot
// messages, checks each one, prints and records it, and answers as told, so
// that a host integration can be tried on one machine.
#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "exclusive_port.h"
#include "hlx_build_settings.h"
#include "receiver_options.h"
#include "record_file.h"
#include "shot_endpoint.h"
#include "stop_on_signal.h"

namespace {

std::string UrlHost(const std::string& address) {
    return address.find(':') == std::string::npos ? address : "[" + address + "]";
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
    httplib::Server server;
    ShotEndpoint endpoint(options, record);
    endpoint.Register(server);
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
