#include "service/service_fixture.h"

#include "service/described_answers.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void ShotServiceTest::SetUp() {
    dir_ = fs::temp_directory_path() /
           ("shot-service-test-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    database_ = "sqlite:" + (dir_ / "shots.db").string();
}

void ShotServiceTest::TearDown() {
    fs::remove_all(dir_);
}

std::unique_ptr<PipedProcess> ShotServiceTest::Start(const std::string& address,
                                                     std::vector<std::string> args,
                                                     bool with_stderr, const std::string& shell) {
    args.insert(args.end(), {"--address", address, "--port", "80", "--database", database_});
    std::unique_ptr<PipedProcess> service;
    if (with_stderr || !shell.empty()) {
        // exec: the shell becomes the service, so that signals reach it.
        args.insert(args.begin(), {"-c", shell + "exec \"$0\" \"$@\" 2>&1", HLX_SHOT_SERVICE});
        service = std::make_unique<PipedProcess>("/bin/sh", args);
    } else {
        service = std::make_unique<PipedProcess>(HLX_SHOT_SERVICE, args);
    }
    if (!service->WaitForLine("shot-service listening on http://" + address + ":80", 10s)) {
        ADD_FAILURE() << "the service did not start: " << service->output();
        return nullptr;
    }
    return service;
}

BeastClient ShotServiceTest::ClientFor(const std::string& address, int port) {
    // The targets go out exactly as written, malformed ones too.
    return BeastClient(address, port, 10s, BeastClient::Connections::kOnePerRequest,
                       DescribedAnswers());
}

nlohmann::json ShotServiceTest::GetJson(BeastClient& client, const std::string& target) {
    const auto reply = client.Get(target);
    if (!reply || reply->status != 200) {
        ADD_FAILURE() << "GET " << target << " failed: "
                      << (reply ? reply->body : "no answer: " + client.error_message());
        return nlohmann::json::object();
    }
    return nlohmann::json::parse(reply->body);
}

nlohmann::json ShotServiceTest::WaitForList(BeastClient& client, const std::string& target,
                                            const std::string& key, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    nlohmann::json got = GetJson(client, target);
    while (got.value(key, nlohmann::json::array()).size() != count &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        got = GetJson(client, target);
    }
    EXPECT_EQ(got.value(key, nlohmann::json::array()).size(), count) << target;
    return got;
}

std::string ShotServiceTest::FileBytes(const std::string& prefix) const {
    std::string bytes;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            std::ifstream in(entry.path(), std::ios::binary);
            bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return bytes;
}

void ShotServiceTest::WriteFile(const std::string& name, const std::string& text) const {
    // Written aside and renamed, so that the service never reads half a file.
    const fs::path path = dir_ / name;
    std::ofstream(path.string() + ".new", std::ios::binary) << text;
    fs::rename(path.string() + ".new", path);
}
