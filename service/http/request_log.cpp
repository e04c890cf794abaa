#include "request_log.h"

#include <array>
#include <ctime>

#include "printable.h"

namespace hlx_service {

namespace {

// UTC, RFC 3339 with milliseconds.
std::string TimeText(std::chrono::system_clock::time_point at) {
    const auto since = at.time_since_epoch();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000;
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    std::array<char, 40> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &parts);
    std::array<char, 8> fraction{};
    std::snprintf(fraction.data(), fraction.size(), ".%03dZ", static_cast<int>(ms));
    return std::string(text.data(), length) + fraction.data();
}

// A field of the line: never empty, never a space or a control byte in it.
std::string Word(std::string_view text) {
    if (text.empty()) {
        return "-";
    }
    std::string word = hlx_tools::Escaped(text);
    for (char& c : word) {
        if (c == ' ') {
            c = '_';
        }
    }
    return word;
}

}  // namespace

std::string RequestLogLine(const LoggedRequest& request) {
    const std::string_view path = request.target.substr(0, request.target.find('?'));
    return TimeText(request.at) + " " + Word(request.from) + " " + Word(request.method) + " " +
           Word(path) + " " + (request.status == 0 ? "dropped" : std::to_string(request.status)) +
           " " + std::to_string(request.took.count()) + "ms\n";
}

void RequestLog::Write(const LoggedRequest& request) {
    if (file_ != nullptr) {
        Put(RequestLogLine(request));
    }
}

void RequestLog::Note(const std::string& line) {
    if (file_ != nullptr) {
        Put(line + "\n");
    }
}

void RequestLog::Put(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}

}  // namespace hlx_service
