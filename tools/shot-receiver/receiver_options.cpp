/*
 * Turns the command-line arguments into ReceiverOptions and builds the usage text.
 * ParseReceiverOptions walks the arguments once, starting from the defaults and the given address.
 * Flags set a bool, and valued options take the next argument. The first problem stops the walk
 * with a message in ParsedOptions::error, with the options filled only up to that point.
 * ReceiverUsage reads the size and time limits from request_gate.h, so its text follows those
 * constants.
 */
#include "receiver_options.h"

#include <charconv>
#include <cstddef>
#include <optional>

#include "request_gate.h"

namespace hlx_tools {

namespace {

// Takes only a whole decimal int in [min, max]. For a port, "80" passes, while "80x" (parsing
// stops short of the end), "" and "70000" (over 65535) give nullopt. A leading minus parses, but
// the range then refuses it, since no min here is below 0.
std::optional<int> Integer(const std::string& text, int min, int max) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

ParsedOptions ParseReceiverOptions(const std::vector<std::string>& args,
                                   const std::string& default_address) {
    ParsedOptions parsed;
    ReceiverOptions& options = parsed.options;
    options.address = default_address;
    // Each option just assigns, so a later occurrence of the same option replaces an earlier one.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--drop") {
            options.drop = true;
            continue;
        }
        // Anything not listed is refused here, including a bare value with no option before it.
        if (arg != "--address" && arg != "--port" && arg != "--record" && arg != "--status" &&
            arg != "--delay-ms") {
            parsed.error = "unknown option " + arg;
            return parsed;
        }
        // A valued option given as the last argument has nothing after it: "--port" alone gives
        // "option --port needs a value".
        if (i + 1 >= args.size()) {
            parsed.error = "option " + arg + " needs a value";
            return parsed;
        }
        const std::string& value = args[++i];
        // Starts engaged so that --address and --record, which take any string, pass the check
        // below; only an empty value refuses them.
        std::optional<int> number = 0;
        if (arg == "--address") {
            options.address = value;
        } else if (arg == "--record") {
            options.record_path = value;
        } else if (arg == "--port") {
            number = Integer(value, 0, 65535);
            // On a bad value the field is set to 0, but the check below then returns with an
            // error, so the caller sees the error rather than the 0.
            options.port = number.value_or(0);
        } else if (arg == "--status") {
            number = Integer(value, 200, 599);
            options.status = number.value_or(0);
        } else {
            number = Integer(value, 0, 3600000);
            options.delay_ms = number.value_or(0);
        }
        if (!number || value.empty()) {
            parsed.error = "bad value for " + arg + ": \"" + value + "\"";
            return parsed;
        }
    }
    return parsed;
}

// Joins the literal lines with the default address and the limits. With the constants as they are,
// kHeadLimit / 1024 gives 16 and kBodyLimit / 1024 gives 64.
std::string ReceiverUsage(const std::string& default_address) {
    return "usage: shot-receiver [options]\n"
           "Accepts shot messages posted to /api/shot/sdkshot, checks each one and\n"
           "prints a line about it.\n"
           "  --address A    address or host name to listen on (default " +
           default_address +
           ")\n"
           "  --port P       port to listen on, 0 for any free port (default 80)\n"
           "  --record FILE  append every valid message to FILE as one JSON line\n"
           "  --status N     answer valid messages with status N (200-599, default 200)\n"
           "  --delay-ms N   wait N milliseconds before answering\n"
           "  --drop         close the connection instead of answering\n"
           "  --help         print this text\n"
           "Invalid messages are answered 400 with one reason per line. A request\n"
           "may have a " +
           std::to_string(kHeadLimit / 1024) + " KiB head and a " +
           std::to_string(kBodyLimit / 1024) +
           " KiB body, not compressed, and must\n"
           "arrive whole within " +
           std::to_string(kRequestTime.count()) +
           " s.\n"
           "GET / is a live page of the last 500 messages, valid or not; GET\n"
           "/api/messages serves them as JSON. Both show the validation token redacted.\n"
           "SIGINT or SIGTERM stops the receiver.\n";
}

}  // namespace hlx_tools
