/*
 * Runs a headless browser once per call in a throwaway profile folder and returns its standard
 * output, beside two string searches the page tests use on the dumped DOM. Run makes the folder
 * with mkdtemp, puts fixed flags ahead of the caller's arguments, waits on a PipedProcess for at
 * most a minute and removes the folder whether or not the run succeeded.
 */
#include "headless_chromium.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>

#include "piped_process.h"

namespace headless_chromium {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Run(const std::string& program, std::vector<std::string> args) {
    std::string profile_template = (fs::temp_directory_path() / "hlx-chromium-XXXXXX").string();
    if (mkdtemp(profile_template.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        return {};
    }
    const fs::path profile = profile_template;
    // --no-sandbox: the tests run as root, or as root of a user namespace.
    args.insert(args.begin(), {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                               "--no-first-run", "--user-data-dir=" + profile.string(),
                               "--virtual-time-budget=5000"});
    std::string output;
    {
        PipedProcess browser(program, args, true);
        const int code = browser.WaitForExit(60s);
        EXPECT_EQ(code, 0) << program << " failed or took over a minute";
        if (code == 0) {
            output = browser.output();
        }
    }
    std::error_code ignored;
    fs::remove_all(profile, ignored);
    return output;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Each search restarts one byte past the last match, so overlapping matches count: "aaa" holds
    // "aa" twice.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

std::string Chart(const std::string& dom, const std::string& id) {
    const auto start = dom.find("id=\"" + id + "\"");
    if (start == std::string::npos) {
        return {};
    }
    // The markup starts at the id attribute, not at "<svg"; with no closing tag after it, find
    // gives npos and substr keeps the rest of the DOM.
    return dom.substr(start, dom.find("</svg>", start) - start);
}

}  // namespace headless_chromium
