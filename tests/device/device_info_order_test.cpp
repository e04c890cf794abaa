// GetDeviceInfo when memory runs out: the texts are written in order, so the
// ones before the failing text hold their new value and the failing one, the
// ones after it and the version record stay as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "hlx/corvantis_sdk.h"
#include "support/heap_faults.h"

namespace {

TEST(GetDeviceInfoOutOfMemory, TextsBeforeTheFailingOneAreWrittenTheRestUntouched) {
    std::string fits = "new text that lives on the heap";
    // Taken from malloc: operator new would refuse it.
    const std::size_t bigLength = hlx_test::kLargestAllocation + 1;
    const std::unique_ptr<char, decltype(&std::free)> big(
        static_cast<char*>(std::malloc(bigLength)), &std::free);
    ASSERT_NE(big, nullptr);
    std::memset(big.get(), 'x', bigLength);
    for (int failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE(failing);
        char* data[3] = {fits.data(), fits.data(), fits.data()};
        uint32_t length[3] = {static_cast<uint32_t>(fits.size()),
                              static_cast<uint32_t>(fits.size()),
                              static_cast<uint32_t>(fits.size())};
        data[failing] = big.get();
        length[failing] = static_cast<uint32_t>(bigLength);
        HLX::DeviceInfo info;
        info.DeviceType = "old type";
        info.DeviceSerialNumber = "old serial, also long enough for the heap";
        info.DeviceHardwareVersion = "old hardware";
        HLX::VersionInfo version{9, 8, 7, 6};

        EXPECT_THROW(GetDeviceInfo(data[0], length[0], data[1], length[1], data[2], length[2],
                                   0x01020304u, 5u, info, version),
                     std::bad_alloc);

        EXPECT_EQ(info.DeviceType, failing > 0 ? fits : "old type");
        EXPECT_EQ(info.DeviceSerialNumber,
                  failing > 1 ? fits : "old serial, also long enough for the heap");
        EXPECT_EQ(info.DeviceHardwareVersion, "old hardware");
        EXPECT_EQ(version.Major, 9u);
        EXPECT_EQ(version.Revision, 6u);
    }
}

}  // namespace
