/*
 * Wires the shot path into the gated server and handles each post. ReadShotMessage checks the
 * body, a line goes to stdout, a valid message is appended to the record file, and every message
 * goes into the store for the page. Only then is the response set, after any delay. Printing and
 * recording run under one mutex so that concurrent posts do not interleave; the store add and the
 * sleep run outside it, so a delayed post holds no lock.
 */
#include "shot_endpoint.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "gated_server.h"
#include "shot_rules.h"
#include "shot_summary.h"

namespace hlx_tools {

namespace {

// Flushes after each line, so lines show at once even when stdout is a pipe.
void PrintLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) {
            text += separator;
        }
        text += part;
    }
    return text;
}

void MethodNotAllowed(const httplib::Request&, httplib::Response& response) {
    response.status = 405;
    response.set_header("Allow", "POST");
}

}  // namespace

void ShotEndpoint::Register(GatedServer& server) {
    server.Post(kShotPath,
                [this, &server](const httplib::Request& request, httplib::Response& response) {
                    HandlePost(request, response);
                    // HandlePost has already filled the response; with drop, the server is asked
                    // to close this request's connection, and not finding it is only reported on
                    // stderr.
                    if (options_.drop && !server.DropConnection(request)) {
                        std::fputs("shot-receiver: connection to drop not found\n", stderr);
                    }
                });
    // These methods are registered on the shot path so they get 405 with Allow: POST rather than
    // httplib's 404 for an unrouted request.
    server.Get(kShotPath, MethodNotAllowed);
    server.Put(kShotPath, MethodNotAllowed);
    server.Patch(kShotPath, MethodNotAllowed);
    server.Delete(kShotPath, MethodNotAllowed);
    server.Options(kShotPath, MethodNotAllowed);
}

void ShotEndpoint::HandlePost(const httplib::Request& request, httplib::Response& response) {
    const auto received = std::chrono::system_clock::now();
    const ShotMessage message = ReadShotMessage(request.body);
    const bool valid = message.reasons.empty();
    // 0 marks a dropped post in the store, since no status reaches the client; otherwise a valid
    // message gets the configured status and an invalid one gets 400.
    const int answer = options_.drop ? 0 : (valid ? options_.status : 400);  // as the page shows it
    {
        const std::lock_guard<std::mutex> lock(output_);
        if (valid) {
            std::string line = SummarizeShot(message.members);
            if (options_.drop) {
                line += " (dropped)";
            } else if (options_.status != 200) {
                line += " (answered " + std::to_string(options_.status) + ")";
            }
            PrintLine(line);
            if (!record_.Append(RecordLine(message.members))) {
                std::fputs("shot-receiver: cannot write the record file\n", stderr);
            }
        } else {
            PrintLine("rejected: " + Joined(message.reasons, "; "));
        }
    }
    // Before the delay, so that the page shows a message when it arrives.
    store_.Add(received, request.body, message, answer);
    // The sleep holds this handler's thread for the whole delay.
    if (options_.delay_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(options_.delay_ms));
    }
    if (valid) {
        response.status = options_.status;
    } else {
        response.status = 400;
        // One reason per line, each ended by a newline, the same plain-text form the refusal
        // answers use.
        response.set_content(Joined(message.reasons, "\n") + "\n", "text/plain; charset=utf-8");
    }
}

}  // namespace hlx_tools
