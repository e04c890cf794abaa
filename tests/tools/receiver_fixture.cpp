/*
 * Gives each receiver test a temporary folder of its own, starts the receiver program on a
 * loopback address the test chooses with its record file in that folder, and reads back what it
 * recorded and which answers its page lists. SetUp has to run before Start, since Start passes
 * record_ to the program; TearDown then deletes the folder and the record with it.
 */
#include "receiver_fixture.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void ShotReceiverTest::SetUp() {
    // The process id and the test's name keep two runs, or two tests, from sharing a folder and so
    // a record.
    dir_ = fs::temp_directory_path() /
           ("shot-receiver-test-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    record_ = (dir_ / "record.jsonl").string();
}

void ShotReceiverTest::TearDown() {
    fs::remove_all(dir_);
}

std::unique_ptr<PipedProcess> ShotReceiverTest::Start(const std::string& address,
                                                      std::vector<std::string> args) {
    args.insert(args.end(), {"--address", address, "--port", "80", "--record", record_});
    auto receiver = std::make_unique<PipedProcess>(HLX_SHOT_RECEIVER, args);
    // The receiver counts as started only once it prints its listening line for this address;
    // otherwise the result is null, so callers ASSERT on it.
    if (!receiver->WaitForLine("shot-receiver listening on http://" + address + ":80", 10s)) {
        ADD_FAILURE() << "the receiver did not start: " << receiver->output();
        return nullptr;
    }
    return receiver;
}

// A record file not yet written reads as no lines.
std::vector<std::string> ShotReceiverTest::RecordLines() const {
    std::ifstream in(record_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

httplib::Client ShotReceiverTest::ClientFor(const std::string& address) {
    httplib::Client client(address, 80);
    client.set_connection_timeout(5s);
    client.set_read_timeout(10s);
    return client;
}

std::vector<int> ShotReceiverTest::AnswersOnPage(httplib::Client& client) {
    const auto reply = client.Get("/api/messages");
    std::vector<int> answers;
    if (!reply || reply->status != 200) {
        ADD_FAILURE() << "GET /api/messages failed";
        return answers;
    }
    const auto messages = nlohmann::json::parse(reply->body).at("messages");
    for (const auto& message : messages) {
        answers.push_back(message.at("answer").get<int>());
    }
    return answers;
}
