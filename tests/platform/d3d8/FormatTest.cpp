/*
 * Checks the row-at-a-time pixel codecs against the single-pixel ReadPixel and WritePixel on
 * random data, and the widening of narrow colour fields to eight bits against worked values.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/d3d8/Format.h"

namespace {

TEST(RowCodecs, EqualTheGenericConversionsForEveryColourFormat) {
    // The fixed seed makes a failure repeat with the same pixels.
    std::mt19937 rng(7);
    for (uint32_t f : {20u, 21u, 22u, 23u, 24u, 25u, 26u, 27u, 29u, 30u}) {
        const auto format = static_cast<D3DFORMAT>(f);
        const d3d8::FormatInfo& info = d3d8::DescribeFormat(format);
        const d3d8::RowCodec* codec = d3d8::CodecFor(format);
        ASSERT_NE(codec, nullptr) << f;
        std::vector<uint8_t> raw(64 * info.bytes);
        for (auto& b : raw) b = static_cast<uint8_t>(rng());
        std::vector<uint32_t> expanded(64);
        codec->expand(raw.data(), expanded.data(), 64);
        std::vector<uint32_t> argb(64);
        for (auto& c : argb) c = rng();
        std::vector<uint8_t> narrowed(64 * info.bytes), expected(64 * info.bytes);
        codec->narrow(argb.data(), narrowed.data(), 64);
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(expanded[i], d3d8::ReadPixel(info, &raw[i * info.bytes])) << f << " " << i;
            EXPECT_EQ(codec->read(&raw[i * info.bytes]), expanded[i]) << f << " " << i;
            d3d8::WritePixel(info, &expected[i * info.bytes], argb[i]);
        }
        EXPECT_EQ(narrowed, expected) << f;
    }
    // Alpha-only and depth formats have no codec, so callers must be ready for null.
    EXPECT_EQ(d3d8::CodecFor(D3DFMT_A8), nullptr);
    EXPECT_EQ(d3d8::CodecFor(D3DFMT_D16), nullptr);
}

TEST(FieldExpansion, RepeatsTheBitsFromTheTop) {
    EXPECT_EQ(d3d8::ExpandField(0x1F, 5), 255u);
    // The five bits 10000 are followed by their own top three, 100: 10000100 is 0x84.
    EXPECT_EQ(d3d8::ExpandField(0x10, 5), 0x84u);
    EXPECT_EQ(d3d8::ExpandField(0x21, 6), 0x86u);
    EXPECT_EQ(d3d8::ExpandField(0x5, 3), 0xB6u);
    EXPECT_EQ(d3d8::ExpandField(0x2, 2), 0xAAu);
    EXPECT_EQ(d3d8::ExpandField(0x1, 4), 0x11u);
    EXPECT_EQ(d3d8::ExpandField(1, 1), 255u);
    // A field of no bits yields the full value, not zero.
    EXPECT_EQ(d3d8::ExpandField(0, 0), 255u);
}

}  // namespace
