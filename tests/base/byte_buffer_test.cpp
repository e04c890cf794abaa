#include "base/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using HLX::ByteString;

TEST(BytesFromBuffer, KeepsZeroBytesAndExactLength) {
    const unsigned char data[] = {0x41, 0x00, 0x42, 0x00};
    const ByteString bytes = HLX::BytesFromBuffer(data, 3);
    ASSERT_EQ(bytes.size(), 3u);
    EXPECT_EQ(bytes, std::string("A\0B", 3));
}

TEST(BytesFromBuffer, ZeroLengthDoesNotReadNullPointer) {
    EXPECT_TRUE(HLX::BytesFromBuffer(nullptr, 0).empty());
}

struct DeliverCase {
    const char* name;
    std::size_t resultLength;
    std::uint32_t capacity;
};

class DeliverResultTest : public testing::TestWithParam<DeliverCase> {};

// The caller learns the full length; at most the capacity is written and the
// bytes after what was written keep their values.
TEST_P(DeliverResultTest, ReportsFullLengthAndCopiesWhatFits) {
    const DeliverCase& c = GetParam();
    ByteString result(c.resultLength, '\0');
    for (std::size_t i = 0; i < result.size(); ++i) {
        result[i] = static_cast<char>(i + 1);
    }
    std::vector<unsigned char> out(static_cast<std::size_t>(c.capacity) + 8, 0xEE);
    std::uint32_t length = c.capacity;
    HLX::DeliverResult(result, out.data(), &length);

    EXPECT_EQ(length, c.resultLength);
    const std::size_t copied = std::min<std::size_t>(c.resultLength, c.capacity);
    EXPECT_EQ(0, std::memcmp(out.data(), result.data(), copied));
    for (std::size_t i = copied; i < out.size(); ++i) {
        ASSERT_EQ(out[i], 0xEE) << "byte " << i << " written beyond the result";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeliverResultTest,
    testing::Values(DeliverCase{"cut_48_into_32", 48, 32}, DeliverCase{"short_16_into_64", 16, 64},
                    DeliverCase{"exact_16_into_16", 16, 16}, DeliverCase{"empty_into_16", 0, 16},
                    DeliverCase{"ciphertext_16_into_8", 16, 8}),
    [](const testing::TestParamInfo<DeliverCase>& p) { return std::string(p.param.name); });

TEST(DeliverResult, NullOutputWithZeroCapacityOnlyWritesLength) {
    std::uint32_t length = 0;
    HLX::DeliverResult(ByteString(48, 'x'), nullptr, &length);
    EXPECT_EQ(length, 48u);
}

}  // namespace
