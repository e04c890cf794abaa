/*
 * Loads the built library at run time, checks that each name in kExportNames resolves, and calls
 * GetDeviceInfo through the resolved pointer, as a host would.
 */
#include <gtest/gtest.h>

#include <string>

#include "sdk_exports.h"

namespace {

TEST(LoadLibrary, ResolvesAllNineExportsByName) {
    hlx_tools::SharedLibrary library(HLX_LIBRARY_PATH);
    for (const char* name : hlx_tools::kExportNames) {
        EXPECT_NE(library.Symbol(name), nullptr) << name;
    }
    EXPECT_NO_THROW(hlx_tools::ResolveExports(library));
}

TEST(LoadLibrary, GetDeviceInfoThroughThePointerFillsHostRecords) {
    hlx_tools::SharedLibrary library(HLX_LIBRARY_PATH);
    const hlx_tools::SdkExports sdk = hlx_tools::ResolveExports(library);

    char type[] = "LM-2";
    unsigned char serial[] = {'S', 'N', 0x00, '7'};
    HLX::DeviceInfo info;
    info.Spare1 = "kept";
    // At more than 15 bytes, this text sits in a heap block, which the library must release when
    // it writes the empty text.
    info.DeviceHardwareVersion = "a text long enough to live outside the small-string buffer";
    HLX::VersionInfo version;
    // 0x0102FFFE splits into Major 1, Minor 2 and Build 0xFFFE, and the null hardware text of
    // length 0 empties its member.
    sdk.GetDeviceInfo(type, 4, serial, 4, nullptr, 0, 0x0102FFFEu, 42, info, version);

    EXPECT_EQ(info.DeviceType, "LM-2");
    EXPECT_EQ(info.DeviceSerialNumber, (std::string{'S', 'N', '\0', '7'}));
    EXPECT_TRUE(info.DeviceHardwareVersion.empty());  // the library freed the host's text
    EXPECT_EQ(info.Spare1, "kept");
    EXPECT_EQ(version.Major, 1u);
    EXPECT_EQ(version.Minor, 2u);
    EXPECT_EQ(version.Build, 0xFFFEu);
    EXPECT_EQ(version.Revision, 42u);
}

}  // namespace
