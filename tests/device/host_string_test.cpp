// HLX::HostString, the text of HLX::DeviceInfo for MinGW hosts: the layout
// and rules of an MSVC std::string, its blocks on the process heap, and
// strings that GetDeviceInfo fills and the host frees (and the other way).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "hlx/corvantis_sdk.h"
#include "support/busy_blocks_win.h"
#include "support/child_process.h"

namespace {

using HLX::HostString;

struct Layout {
    const char* pointer;  // the heap text, or the start of the inline bytes
    std::size_t size;
    std::size_t capacity;
};

Layout LayoutOf(const HostString& s) {
    unsigned char bytes[32];
    std::memcpy(bytes, &s, sizeof bytes);
    Layout layout{};
    std::memcpy(&layout.size, bytes + 16, 8);
    std::memcpy(&layout.capacity, bytes + 24, 8);
    if (layout.capacity > 15) {
        std::memcpy(&layout.pointer, bytes, 8);
    } else {
        layout.pointer = reinterpret_cast<const char*>(&s);
    }
    return layout;
}

// The process heap holds the block behind a heap text, with the size the
// rules give it.
void ExpectProcessHeapBlock(const HostString& s) {
    const Layout layout = LayoutOf(s);
    ASSERT_GT(layout.capacity, 15u);
    const void* block = layout.pointer;
    std::size_t bytes = layout.capacity + 1;
    if (bytes >= 4096) {
        std::memcpy(&block, layout.pointer - 8, sizeof block);
        bytes += 39;
    }
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, block), bytes);
}

std::string Text(std::size_t n) {
    std::string text(n, 'a');
    for (std::size_t i = 0; i < n; i += 5) {
        text[i] = '\0';
    }
    return text;
}

TEST(HostString, DefaultIsAnEmptyInlineStringOfThirtyTwoBytes) {
    static_assert(sizeof(HostString) == 32 && sizeof(HLX::DeviceInfo) == 168);
    const HostString s;
    const Layout layout = LayoutOf(s);
    EXPECT_EQ(layout.size, 0u);
    EXPECT_EQ(layout.capacity, 15u);
    EXPECT_EQ(s.data(), reinterpret_cast<const char*>(&s));
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(std::string_view(s), "");
    unsigned char bytes[16];
    std::memcpy(bytes, &s, sizeof bytes);
    for (const unsigned char byte : bytes) {
        EXPECT_EQ(byte, 0);
    }
}

TEST(HostString, CopiesAreBuiltFreshAndAssignmentsFollowTheRules) {
    for (const std::size_t n : {0, 15, 16, 4079, 4080, 9000}) {
        SCOPED_TRACE(n);
        const HostString original(Text(n));
        const HostString copy(original);
        EXPECT_EQ(copy, original);
        EXPECT_EQ(LayoutOf(copy).capacity, n <= 15 ? 15 : (n | 15));
        if (n > 15) {
            ExpectProcessHeapBlock(copy);
            EXPECT_NE(copy.data(), original.data());
        }

        // Assigned over a heap text that is big enough: the block stays.
        HostString target(Text(10000));
        const char* const block = target.data();
        target = original;
        EXPECT_EQ(target, original);
        EXPECT_EQ(target.data(), block);
        EXPECT_EQ(target.data()[n], '\0');
    }
}

TEST(HostString, MovesTakeTheBlockAndLeaveAnEmptyString) {
    HostString source(Text(100));
    const char* const block = source.data();
    HostString moved(std::move(source));
    EXPECT_EQ(moved.data(), block);
    EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move): the rules say what is left
    EXPECT_EQ(LayoutOf(source).capacity, 15u);

    HostString target(Text(50));
    target = std::move(moved);
    EXPECT_EQ(target.data(), block);
    EXPECT_EQ(LayoutOf(moved).capacity, 15u);
    HostString& same = target;
    target = std::move(same);
    EXPECT_EQ(target.data(), block);
    ExpectProcessHeapBlock(target);
}

TEST(HostString, ComparesAndConvertsLikeItsBytes) {
    const HostString a(std::string_view("A\0B", 3));
    const HostString b("A");
    EXPECT_EQ(a, std::string_view("A\0B", 3));
    EXPECT_NE(a, b);
    EXPECT_EQ(b, "A");
    EXPECT_TRUE("A" == b);
    EXPECT_NE(a, "A");  // a C string ends at its zero byte
    EXPECT_EQ(static_cast<std::string>(a), std::string("A\0B", 3));
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(a[2], 'B');
    EXPECT_EQ(std::strlen(b.c_str()), 1u);
}

// GetDeviceInfo writes HostStrings by the same rules and on the same heap:
// the host frees what the library wrote, the library frees what the host had.
TEST(HostString, GetDeviceInfoAndTheHostFreeEachOthersBlocks) {
    HANDLE heap = GetProcessHeap();
    const auto busyBlocks = [heap] { return hlx_test::BusyBlocks(heap); };
    std::string texts[] = {Text(16), Text(4080), Text(20000)};
    int before = 0;
    for (int round = -1; round < 1000; ++round) {
        // Round -1 warms up whatever the process allocates once.
        if (round == 0) {
            before = busyBlocks();
        }
        HLX::DeviceInfo info;
        info.DeviceType = Text(5000);             // big block of the host's
        info.DeviceSerialNumber = Text(20);       // small block, big enough for 16
        info.DeviceHardwareVersion = Text(4000);  // small block, too small for 20000
        info.Spare1 = Text(300);
        HLX::VersionInfo version;
        GetDeviceInfo(texts[0].data(), 16, texts[1].data(), 4080, texts[2].data(), 20000, 0, 0,
                      info, version);
        ASSERT_EQ(info.DeviceType, texts[0]);
        ASSERT_EQ(info.DeviceSerialNumber, texts[1]);
        ASSERT_EQ(info.DeviceHardwareVersion, texts[2]);
        ASSERT_EQ(info.Spare1, Text(300));
        if (round == 0) {
            EXPECT_EQ(LayoutOf(info.DeviceType).capacity, 5007u);  // kept its block
            EXPECT_EQ(LayoutOf(info.DeviceSerialNumber).capacity, 4095u);
            EXPECT_EQ(LayoutOf(info.DeviceHardwareVersion).capacity, 20015u);
            ExpectProcessHeapBlock(info.DeviceSerialNumber);
            ExpectProcessHeapBlock(info.DeviceHardwareVersion);
        }
    }
    EXPECT_TRUE(HeapValidate(heap, 0, nullptr));
    // A leak of one block a round leaves 1,000 more. Wine finishes a few
    // allocations of its own at a moment of its choosing (5 blocks, seen in
    // some runs before the rounds and in others during them), so a handful
    // is allowed.
    const int after = busyBlocks();
    EXPECT_GE(after, before - 8);
    EXPECT_LE(after, before + 8);
}

// Started by the test below, not run on its own: frees a big block whose
// stored raw address was overwritten.
TEST(HostString, DISABLED_FreeACorruptBigBlock) {
    {
        const HostString s(Text(5000));
        char* const text = const_cast<char*>(LayoutOf(s).pointer);
        char* const forged = text - 40;  // one byte further than the rules allow
        std::memcpy(text - 8, &forged, sizeof forged);
    }  // released here
    ADD_FAILURE() << "the corrupt block was freed";
}

// What an MSVC release program's own release does: a fail fast, which no
// handler of the host's can intercept, and which the process reports as
// STATUS_STACK_BUFFER_OVERRUN.
TEST(HostString, ACorruptBigBlockEndsTheProcessWithTheFailFastStatus) {
    hlx_test::ChildProcess child({"--gtest_filter=HostString.DISABLED_FreeACorruptBigBlock",
                                  "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(static_cast<std::uint32_t>(child.Wait()), 0xC0000409u);
}

}  // namespace
