// Runs a piece of code and returns what it wrote to standard output, with
// line ends as line feeds whatever the platform.
#ifndef HLX_TESTS_SUPPORT_STDOUT_CAPTURE_H
#define HLX_TESTS_SUPPORT_STDOUT_CAPTURE_H

#include <gtest/gtest.h>

#include <string>

namespace hlx_test {

template <typename Action>
std::string StdoutOf(Action&& action) {
    testing::internal::CaptureStdout();
    action();
    std::string text = testing::internal::GetCapturedStdout();
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

}  // namespace hlx_test

#endif
