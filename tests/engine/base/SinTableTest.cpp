#include "engine/base/SinTable.h"

#include <gtest/gtest.h>

#include <climits>

using namespace TovoGameSDK4th::Base::Math;

namespace {

TEST(SinTable, WorkedEntries) {
    EXPECT_EQ(FixedSin(0), 0);
    EXPECT_EQ(FixedSin(1), 804);
    EXPECT_EQ(FixedSin(2), 1608);
    EXPECT_EQ(FixedSin(128), 65536);
    EXPECT_EQ(FixedSin(256), 0);
    EXPECT_EQ(FixedSin(384), -65536);
    EXPECT_EQ(FixedSin(512), FixedSin(0));
    EXPECT_EQ(FixedSin(-1), FixedSin(511));
    EXPECT_EQ(FixedSin(511), -804);
    EXPECT_FLOAT_EQ(FloatSin(128), 1.0f);
    EXPECT_FLOAT_EQ(FloatSin(0 + 128), FloatSin(128));  // cosine of 0
    EXPECT_FLOAT_EQ(FloatSin(64), FixedSin(64) / 65536.0f);
}

// The cosine is the sine a quarter turn on, to the ends of the angle's range.
TEST(SinTable, CosineForEveryAngle) {
    for (int angle : {0, 1, 127, 300, -1, -700, 5000}) EXPECT_EQ(FloatCos(angle), FloatSin(angle + 128)) << angle;
    EXPECT_EQ(FloatCos(INT_MAX), FloatSin(127));  // INT_MAX lies 511 on from a whole turn
    EXPECT_EQ(FloatCos(INT_MIN), FloatSin(128));
}

}  // namespace
