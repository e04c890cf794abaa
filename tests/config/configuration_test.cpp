// The configuration file: which host a load takes, and the file's exact
// bytes afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "config/config_files.h"
#include "core/service_core.h"
#include "support/config_folder.h"

namespace {

using HLX::ServiceCore;
using hlx_test::CanonicalFile;

const std::string kDefault = HLX::settings::kDefaultShotServer;

struct ConfigCase {
    const char* name;
    std::optional<std::string> file;  // none: neither file nor folder
    std::string host;                 // the host the load takes
    // The file is left as it was: its canonical line would be longer than a
    // load reads. Otherwise the load leaves the canonical file of `host`.
    bool untouched = false;
};

std::string Repeat(char c, std::size_t count) {
    return std::string(count, c);
}

// A line of exactly 255 characters: the element around 232 characters.
const std::string kHost232 = Repeat('h', 232);
const std::string kLine255 = "<sdkServer>" + kHost232 + "</sdkServer>";
// One character more: only the first 255 are read, cutting the closing tag.
const std::string kHost233 = Repeat('h', 233);
const std::string kLine256 = "<sdkServer>" + kHost233 + "</sdkServer>";

const ConfigCase kCases[] = {
    {"no folder, no file", std::nullopt, kDefault},
    {"empty file", "", kDefault},
    {"canonical line", "<sdkServer>shots.example.com</sdkServer>\r\n", "shots.example.com"},
    {"blank first line, indented element with blanks, other text",
     "\r\n    <sdkServer> my shots host </sdkServer>  \r\nsome other text\r\n", " my shots host "},
    {"two tagged lines: the second wins",
     "<sdkServer>first.test</sdkServer>\r\n<sdkServer>second.test</sdkServer>\r\n", "second.test"},
    {"element twice on a line: last opening to last closing tag",
     "<sdkServer>a</sdkServer><sdkServer>b</sdkServer>\r\n", "b"},
    {"nested tags: last opening tag to last closing tag",
     "<sdkServer>a<sdkServer>b</sdkServer>c</sdkServer>\r\n", "b</sdkServer>c"},
    {"no closing tag: the rest of the line", "x <sdkServer>rest of line\r\nnext\r\n",
     "rest of line"},
    {"closing tag before opening tag: the rest of the line", "</sdkServer>x<sdkServer>after\r\n",
     "after"},
    {"nothing between the tags", "<sdkServer></sdkServer>\r\n", kDefault},
    {"a later empty element wins over an earlier host",
     "<sdkServer>a.test</sdkServer>\r\n<sdkServer></sdkServer>\r\n", kDefault},
    {"no tagged line", "<server>a.test</server>\r\n", kDefault},
    {"last line without line end counts", "text\r\n<sdkServer>tail.test</sdkServer>", "tail.test"},
    {"last line without line end or closing tag", "<sdkServer>tail.test", "tail.test"},
    {"line feeds alone end lines too", "<sdkServer>lf.test</sdkServer>\nx\n", "lf.test"},
    {"carriage return and line feed are one line end", "<sdkServer>cr.test\r\n", "cr.test"},
    {"a carriage return alone stays in the line", "<sdkServer>a\rb</sdkServer>\r\n", "a\rb"},
    {"255 characters are read whole", kLine255 + "\r\nnext\r\n", kHost232},
    {"after 255 characters the next line is read",
     kLine255 + "\r\n<sdkServer>next.test</sdkServer>\r\n", "next.test"},
    {"256 characters end the reading after 255",
     kLine256 + "\r\n<sdkServer>never.test</sdkServer>\r\n", kHost233 + "</sdkServer", true},
    {"a long line without tag ends the reading",
     Repeat('x', 300) + "\r\n<sdkServer>never.test</sdkServer>\r\n", kDefault},
    // A Ctrl-Z byte ends the file, as Windows text streams end it.
    {"a Ctrl-Z ends the file",
     "<sdkServer>a.test</sdkServer>\r\n\x1a<sdkServer>b.test</sdkServer>\r\n", "a.test"},
    {"a Ctrl-Z ends the line and the file", "<sdkServer>a.test\x1a</sdkServer>\r\nx\r\n", "a.test"},
    {"a Ctrl-Z before every element gives the default", "\x1a\r\n<sdkServer>b.test</sdkServer>\r\n",
     kDefault},
    {"a carriage return before a Ctrl-Z stays", "<sdkServer>a\r\x1a\r\n", "a\r"},
};

class ConfigurationTableTest : public testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigurationTableTest, TakesTheHostAndLeavesTheCanonicalLine) {
    const ConfigCase& c = GetParam();
    const std::string folder = hlx_test::FreshFolder("table");
    if (c.file) {
        hlx_test::WriteFile(folder, *c.file);
    }
    ServiceCore core(ServiceCore::kUploadMode, folder);
    core.LoadConfiguration();
    EXPECT_EQ(core.sdkServer, c.host);
    EXPECT_EQ(hlx_test::ReadFile(hlx_test::ConfigPath(folder)),
              c.untouched ? *c.file : CanonicalFile(c.host));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigurationTableTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ConfigCase>& param) {
                             return "case" + std::to_string(param.index);
                         });

// Hosts around the longest canonical line a load reads whole (232 bytes),
// in a file without closing tag and in one whose closing tag is cut. Every
// load after the first takes the first one's host, and the file changes only
// to its canonical line when that line can be read back.
TEST(Configuration, LongHostsReadTheSameAfterTheirRewrite) {
    for (std::size_t length = 231; length <= 245; ++length) {
        for (const std::string& closing : {std::string(), std::string("</sdkServer>\r\n")}) {
            const std::string file = "<sdkServer>" + Repeat('h', length) + closing;
            SCOPED_TRACE(testing::Message() << length << (closing.empty() ? "" : " closed"));
            const std::string folder = hlx_test::FreshFolder("long-host");
            hlx_test::WriteFile(folder, file);
            ServiceCore first(ServiceCore::kUploadMode, folder);
            first.LoadConfiguration();
            const std::string host = first.sdkServer;
            // The reader takes 255 characters of a line: the element's text
            // and whatever of the closing tag fits.
            std::string expected = file.substr(0, file.find('\r')).substr(0, 255).substr(11);
            if (expected.size() > 12 &&
                expected.compare(expected.size() - 12, 12, "</sdkServer>") == 0) {
                expected.resize(expected.size() - 12);
            }
            EXPECT_EQ(host, expected);
            const bool readable = host.size() <= 232;
            EXPECT_EQ(hlx_test::ReadFile(hlx_test::ConfigPath(folder)),
                      readable ? CanonicalFile(host) : file);
            for (int load = 0; load < 2; ++load) {
                ServiceCore next(ServiceCore::kUploadMode, folder);
                next.LoadConfiguration();
                EXPECT_EQ(next.sdkServer, host);
            }
        }
    }
}

TEST(Configuration, WritingAHostTooLongToReadBackLeavesTheFileAlone) {
    const std::string folder = hlx_test::FreshFolder("write-long");
    hlx_test::WriteFile(folder, CanonicalFile("before.test"));
    ServiceCore core(ServiceCore::kUploadMode, folder);
    core.sdkServer = Repeat('h', 233);
    core.WriteConfiguration();
    EXPECT_EQ(hlx_test::ReadFile(hlx_test::ConfigPath(folder)), CanonicalFile("before.test"));
    core.sdkServer = Repeat('h', 232);
    core.WriteConfiguration();
    EXPECT_EQ(hlx_test::ReadFile(hlx_test::ConfigPath(folder)), CanonicalFile(Repeat('h', 232)));
}

TEST(Configuration, FolderThatCannotBeCreatedGetsNothingWrittenButAHost) {
    const std::string parent = hlx_test::FreshFolder("no-parent");
    const std::string folder = parent + "config" + parent.back();
    ServiceCore core(ServiceCore::kCipherMode, folder);
    core.LoadConfiguration();
    EXPECT_EQ(core.sdkServer, kDefault);
    EXPECT_FALSE(hlx_test::Exists(parent));
}

// Within one object the host of an earlier load stays when the file no longer
// names one; it is written back.
TEST(Configuration, SecondLoadKeepsTheHostWhenTheElementIsGone) {
    const std::string folder = hlx_test::FreshFolder("second-load");
    hlx_test::WriteFile(folder, CanonicalFile("custom.test"));
    ServiceCore core(ServiceCore::kUploadMode, folder);
    core.LoadConfiguration();
    ASSERT_EQ(core.sdkServer, "custom.test");

    hlx_test::WriteFile(folder, "the element is gone\r\n");
    core.LoadConfiguration();
    EXPECT_EQ(core.sdkServer, "custom.test");
    EXPECT_EQ(hlx_test::ReadFile(hlx_test::ConfigPath(folder)), CanonicalFile("custom.test"));

    // A file that cannot be opened brings the default host back.
    std::filesystem::remove(hlx_test::ConfigPath(folder));
    core.LoadConfiguration();
    EXPECT_EQ(core.sdkServer, kDefault);
}

TEST(Configuration, WriteConfigurationWritesTheHostInForce) {
    const std::string folder = hlx_test::FreshFolder("write");
    ServiceCore core(ServiceCore::kUploadMode, folder);
    core.sdkServer = "written.test";
    core.WriteConfiguration();
    EXPECT_EQ(hlx_test::ReadFile(hlx_test::ConfigPath(folder)), CanonicalFile("written.test"));
}

// A load waits while another holder of the folder's lock (here standing in
// for a rewrite in another process) has the file half written.
TEST(Configuration, LoadWaitsForTheFolderLock) {
    const std::string folder = hlx_test::FreshFolder("lock");
    hlx_test::WriteFile(folder, "");
    std::atomic<bool> loaded{false};
    std::string host;
    auto lock = std::make_unique<HLX::config_files::FolderLock>(folder);
    std::thread reader([&] {
        ServiceCore core(ServiceCore::kUploadMode, folder);
        core.LoadConfiguration();
        host = core.sdkServer;
        loaded = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(loaded.load());
    hlx_test::WriteFile(folder, CanonicalFile("locked.test"));
    lock.reset();
    reader.join();
    EXPECT_EQ(host, "locked.test");
}

// A holder that keeps the lock (a stuck process, or another user) delays a
// load by the bound only: the host is read, and the file is left alone.
TEST(Configuration, ALockHeldTooLongDelaysALoadByTheBoundOnly) {
    const std::string folder = hlx_test::FreshFolder("held");
    const std::string stale = "first line\r\n<sdkServer>held.test</sdkServer>";
    hlx_test::WriteFile(folder, stale);
    const HLX::config_files::FolderLock lock(folder);
    std::string host;
    std::chrono::steady_clock::duration waited{};
    std::thread reader([&] {
        const auto start = std::chrono::steady_clock::now();
        ServiceCore core(ServiceCore::kUploadMode, folder);
        core.LoadConfiguration();
        waited = std::chrono::steady_clock::now() - start;
        host = core.sdkServer;
    });
    reader.join();
    EXPECT_EQ(host, "held.test");
    EXPECT_GE(waited, std::chrono::milliseconds(HLX::config_files::kLockWaitMilliseconds - 100));
    EXPECT_LT(waited, std::chrono::seconds(20));
    EXPECT_EQ(hlx_test::ReadFile(hlx_test::ConfigPath(folder)), stale);
}

}  // namespace
