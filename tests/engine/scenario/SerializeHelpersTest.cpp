#include "engine/scenario/SerializeHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using DuruZudo::SerializeFields;
using TovoGameSDK4th::Base::File::CArchive;

// Tables of plain numbers move in one piece, with the bytes and the
// failures of their elements moved one by one.
TEST(SerializeHelpers, PlainTablesMoveAsTheirElements) {
    std::array<int32_t, 3> values{1, -2, 0x01020304};
    std::vector<uint16_t> small{7, 0x0908};
    float reals[2] = {1.0f, -0.5f};  // a C array goes element by element
    CArchive out(true);
    SerializeFields(out, values, small, reals);
    const std::vector<uint8_t> bytes = {1, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff, 4, 3, 2, 1, 7, 0, 8, 9,
                                        0, 0, 0x80, 0x3f, 0, 0, 0, 0xbf};
    EXPECT_EQ(out.GetBuffer(), bytes);

    std::array<int32_t, 3> valuesBack{};
    std::vector<uint16_t> smallBack(2);
    float realsBack[2] = {};
    CArchive in(false);
    in.GetBuffer() = bytes;
    SerializeFields(in, valuesBack, smallBack, realsBack);
    EXPECT_EQ(valuesBack, values);
    EXPECT_EQ(smallBack, small);
    EXPECT_EQ(realsBack[1], -0.5f);
    EXPECT_FALSE(in.IsFailed());

    // Cut inside a table: the elements that fit, zeros for the rest, the
    // stream failed with its cursor after the last whole element, so that a
    // shorter read after it still takes what remains.
    CArchive cut(false);
    cut.GetBuffer() = {1, 0, 0, 0, 2, 0, 0, 0, 9, 8};
    std::array<int32_t, 4> table{5, 5, 5, 5};
    uint8_t a = 0, b = 0, c = 1;
    SerializeFields(cut, table, a, b, c);
    EXPECT_EQ(table, (std::array<int32_t, 4>{1, 2, 0, 0}));
    EXPECT_EQ(a, 9);
    EXPECT_EQ(b, 8);
    EXPECT_EQ(c, 0);
    EXPECT_TRUE(cut.IsFailed());
}

}  // namespace
