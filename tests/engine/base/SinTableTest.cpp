#include "engine/base/SinTable.h"

#include <gtest/gtest.h>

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

}  // namespace
