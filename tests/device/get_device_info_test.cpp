/*
 * Checks GetDeviceInfo on records the test owns. Each text is copied as exactly the given count of
 * bytes, zero bytes included. The firmware word is split into Major (top byte), Minor (next byte)
 * and Build (low 16 bits), and Revision comes from its own argument. The spare members are left as
 * the caller set them.
 */
#include <gtest/gtest.h>

#include <string>

#include "hlx/corvantis_sdk.h"

namespace {

// Every member starts non-empty and distinct, so a test can tell an overwritten member from one
// left alone.
HLX::DeviceInfo Filled() {
    HLX::DeviceInfo info;
    info.DeviceType = "old type";
    info.DeviceSerialNumber = "old serial";
    info.Spare1 = "spare one";
    info.Spare2 = "spare two";
    info.DeviceHardwareVersion = "old hardware";
    info.Spare3 = 0xDEADBEEF;
    return info;
}

TEST(GetDeviceInfo, CopiesTextsWithZeroBytesAndSplitsFirmware) {
    unsigned char type[] = {'L', 'M', '2'};
    unsigned char serial[] = {0x53, 0x4E, 0x00, 0x31, 0x32, 0x33};
    unsigned char hardware[] = {'H', 0x00};
    HLX::DeviceInfo info = Filled();
    HLX::VersionInfo version;
    // Lengths are passed explicitly because none of these arrays ends in a terminator, and the
    // zero bytes inside them must survive the copy.
    GetDeviceInfo(type, 3, serial, 6, hardware, 2, 0x01020304u, 7, info, version);

    EXPECT_EQ(info.DeviceType, "LM2");
    EXPECT_EQ(info.DeviceSerialNumber, std::string(reinterpret_cast<const char*>(serial), 6));
    EXPECT_EQ(info.DeviceSerialNumber[2], '\0');
    EXPECT_EQ(info.DeviceHardwareVersion, std::string("H\0", 2));
    EXPECT_EQ(version.Major, 1u);
    EXPECT_EQ(version.Minor, 2u);
    // Build is the low half of 0x01020304: 0x0304 = 3 * 256 + 4 = 772.
    EXPECT_EQ(version.Build, 772u);
    EXPECT_EQ(version.Revision, 7u);
    // The spares are the caller's and stay as they were.
    EXPECT_EQ(info.Spare1, "spare one");
    EXPECT_EQ(info.Spare2, "spare two");
    EXPECT_EQ(info.Spare3, 0xDEADBEEFu);
}

TEST(GetDeviceInfo, ZeroLengthsWithNullPointersEmptyTheTexts) {
    HLX::DeviceInfo info = Filled();
    HLX::VersionInfo version{9, 9, 9, 9};
    // Null pointers with zero lengths must empty the old texts. The version starts at 9s so each
    // field shows it was written: 0x0A0B0C0D gives 10, 11 and 0x0C0D.
    GetDeviceInfo(nullptr, 0, nullptr, 0, nullptr, 0, 0x0A0B0C0Du, 0xFFFFFFFFu, info, version);
    EXPECT_TRUE(info.DeviceType.empty());
    EXPECT_TRUE(info.DeviceSerialNumber.empty());
    EXPECT_TRUE(info.DeviceHardwareVersion.empty());
    EXPECT_EQ(version.Major, 10u);
    EXPECT_EQ(version.Minor, 11u);
    EXPECT_EQ(version.Build, 0x0C0Du);
    EXPECT_EQ(version.Revision, 0xFFFFFFFFu);
}

TEST(GetDeviceInfo, FirmwareWordBitsAreSplitWithoutOverlap) {
    struct Case {
        std::uint32_t word;
        std::uint32_t major, minor, build;
    };
    // Each word sets only one field's bits, so a shift or mask that spills into a neighbour shows
    // up as a nonzero value there.
    const Case cases[] = {{0xFFFFFFFFu, 255, 255, 65535},
                          {0x00000000u, 0, 0, 0},
                          {0xFF000000u, 255, 0, 0},
                          {0x00FF0000u, 0, 255, 0},
                          {0x0000FFFFu, 0, 0, 65535}};
    for (const Case& c : cases) {
        HLX::DeviceInfo info;
        HLX::VersionInfo version;
        GetDeviceInfo(nullptr, 0, nullptr, 0, nullptr, 0, c.word, 0, info, version);
        EXPECT_EQ(version.Major, c.major) << std::hex << c.word;
        EXPECT_EQ(version.Minor, c.minor) << std::hex << c.word;
        EXPECT_EQ(version.Build, c.build) << std::hex << c.word;
    }
}

TEST(DeviceInfo, DefaultRecordIsEmptyAndCopiesCarryEveryMember) {
    const HLX::DeviceInfo empty;
    EXPECT_TRUE(empty.DeviceType.empty() && empty.DeviceSerialNumber.empty() &&
                empty.Spare1.empty() && empty.Spare2.empty() &&
                empty.DeviceHardwareVersion.empty());
    EXPECT_EQ(empty.Spare3, 0u);
    const HLX::DeviceInfo copy = Filled();
    EXPECT_EQ(copy.Spare1, "spare one");
    EXPECT_EQ(copy.Spare3, 0xDEADBEEFu);
}

}  // namespace
