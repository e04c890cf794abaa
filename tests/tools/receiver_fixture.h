// A test that runs the shot receiver program on a loopback address of its
// own, port 80, recording into a folder of the test's own.
#ifndef HLX_TESTS_TOOLS_RECEIVER_FIXTURE_H
#define HLX_TESTS_TOOLS_RECEIVER_FIXTURE_H

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "piped_process.h"

class ShotReceiverTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the receiver on address, port 80, recording into record_; null,
    // with a failure, when it does not start.
    std::unique_ptr<PipedProcess> Start(const std::string& address,
                                        std::vector<std::string> args = {});

    std::vector<std::string> RecordLines() const;

    static httplib::Client ClientFor(const std::string& address);

    // The "answer" of every message the page would show, newest first.
    static std::vector<int> AnswersOnPage(httplib::Client& client);

    std::filesystem::path dir_;
    std::string record_;
};

#endif
