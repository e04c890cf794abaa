// A test that runs the shot-service program on a loopback address of its
// own, port 80, with a database and files in a folder of the test's own.
#ifndef HLX_TESTS_SERVICE_SERVICE_FIXTURE_H
#define HLX_TESTS_SERVICE_SERVICE_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "service/beast_client.h"
#include "service/piped_process.h"

class ShotServiceTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the service on address, port 80, with the test's database;
    // null, with a failure, when it does not start. with_stderr: its
    // standard error joins the output the test reads. shell: commands the
    // shell runs before it becomes the service (e.g. "ulimit -n 100;"),
    // with_stderr implied.
    std::unique_ptr<PipedProcess> Start(const std::string& address,
                                        std::vector<std::string> args = {},
                                        bool with_stderr = false, const std::string& shell = {});

    // A client of the service on address and port, with a connection of
    // its own for each request. Every answer it gets is checked against the
    // service's OpenAPI description (a failure of the test otherwise).
    static BeastClient ClientFor(const std::string& address, int port = 80);

    // GET that must answer 200 with JSON.
    static nlohmann::json GetJson(BeastClient& client, const std::string& target);

    // GET the target until its list under `key` holds `count` entries (the
    // store commits refusals after the answer), and return that answer.
    static nlohmann::json WaitForList(BeastClient& client, const std::string& target,
                                      const std::string& key, std::size_t count);

    // Every byte of the files in the test's folder whose names start so.
    std::string FileBytes(const std::string& prefix) const;

    void WriteFile(const std::string& name, const std::string& text) const;

    std::filesystem::path dir_;
    std::string database_;  // sqlite:PATH
};

#endif
