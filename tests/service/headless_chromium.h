// Headless Chromium for the page tests: runs the browser once and reads
// what it dumps, and small helpers to find things in the dumped DOM.
#ifndef HLX_TESTS_TOOLS_HEADLESS_CHROMIUM_H
#define HLX_TESTS_TOOLS_HEADLESS_CHROMIUM_H

#include <cstddef>
#include <string>
#include <vector>

namespace headless_chromium {

// Runs the browser (`program`) once, with a profile folder of its own, and
// returns what it wrote to standard output; empty, with a failure, when it
// failed or took over a minute.
std::string Run(const std::string& program, std::vector<std::string> args);

std::size_t Count(const std::string& text, const std::string& part);

// The markup of the SVG element with this id.
std::string Chart(const std::string& dom, const std::string& id);

}  // namespace headless_chromium

#endif
