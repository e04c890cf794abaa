/*
 * Follows an upload log, a newline-separated file of records that each carry a "pid" member, to
 * learn which of this process's shot workers have finished. The constructor picks the file: the
 * one CORVANTIS_SDK_LOG names, read from its size at construction, or a new private temporary file
 * that it exports through that variable and deletes on destruction. Wait polls OwnLines until
 * enough of this process's lines exist or time runs out, and DescribeOutcome sums up one such
 * line.
 */
#include "upload_watch.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "process_environment.h"

namespace hlx_tools {

namespace {

constexpr char kLogVariable[] = "CORVANTIS_SDK_LOG";

// The value of a member of one log line: a string's text, or a number.
std::string Member(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) {
        return std::string();
    }
    std::size_t begin = at + key.size();
    std::size_t end = 0;
    if (begin < line.size() && line[begin] == '"') {
        ++begin;
        end = line.find('"', begin);
    } else {
        end = line.find_first_of(",}", begin);
    }
    return end == std::string::npos ? std::string() : line.substr(begin, end - begin);
}

}  // namespace

// The trailing comma keeps pid 42 from matching a line written by pid 421.
UploadWatch::UploadWatch() : pidField_("\"pid\":" + std::to_string(CurrentProcessId()) + ",") {
    path_ = EnvironmentValue(kLogVariable);
    if (path_.empty()) {
        path_ = NewTemporaryFile("host-sim-upload-");
        own_ = true;
        SetEnvironmentValue(kLogVariable, path_);
        return;
    }
    std::error_code error;
    // Only lines appended after this point count; a log that does not exist yet is read from 0.
    const std::uintmax_t size = std::filesystem::file_size(path_, error);
    start_ = error ? 0 : size;
}

UploadWatch::~UploadWatch() {
    if (own_) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
}

std::vector<std::string> UploadWatch::OwnLines() const {
    std::vector<std::string> lines;
    std::ifstream in(path_, std::ios::binary);
    // A file that cannot be opened or positioned counts as having no lines yet, so Wait just polls
    // again.
    if (!in || !in.seekg(static_cast<std::streamoff>(start_))) {
        return lines;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t begin = 0;
    // Whole lines only: a line still being written counts once it ends.
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         begin = end + 1, end = text.find('\n', begin)) {
        const std::string line = text.substr(begin, end - begin);
        if (line.find(pidField_) != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::string> UploadWatch::Wait(std::size_t workers, std::chrono::seconds bound) const {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    auto nextDot = start + std::chrono::seconds(1);
    std::vector<std::string> lines = OwnLines();
    // Checks once before sleeping, so lines already present end the wait at once; after that it
    // rereads every 100 ms and prints a dot for each elapsed second.
    while (lines.size() < workers && Clock::now() - start < bound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (Clock::now() >= nextDot) {
            std::putchar('.');
            std::fflush(stdout);
            nextDot += std::chrono::seconds(1);
        }
        lines = OwnLines();
    }
    return lines;
}

// An outcome of refused with status 5 gives "refused (status 5)", not-posted adds its reason, and
// any other outcome is returned as it stands.
std::string DescribeOutcome(const std::string& line) {
    std::string text = Member(line, "outcome");
    if (text.empty()) {
        return "(no outcome)";
    }
    if (text == "refused") {
        text += " (status " + Member(line, "status") + ")";
    } else if (text == "not-posted") {
        text += " (" + Member(line, "reason") + ")";
    }
    return text;
}

}  // namespace hlx_tools
