/*
 * Checks helpers that keep numbers within limits: saturating arithmetic, conversion from floating
 * point, and range and count checks that log what they reject. The first two groups compare return
 * values only. The last two also capture the log, because a value within its limits must leave no
 * line.
 */
#include "engine/base/DataValue.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "platform/os/ShiftJis.h"
#include "support/LogCapture.h"

namespace DataValue = TovoGameSDK4th::Base::DataValue;

TEST(DataValue, ArithmeticSaturatesAtTheLimits) {
    struct Case {
        int32_t got, expected;
    };
    // The sign of the true result picks the limit: 100000 * -100000 is -10000000000 and gives
    // INT_MIN, while two negative factors overflow upward to INT_MAX. Neg(INT_MIN) saturates
    // because its positive counterpart does not fit.
    const Case cases[] = {
        {DataValue::Add(INT_MAX, 1), INT_MAX},
        {DataValue::Add(INT_MIN, -1), INT_MIN},
        {DataValue::Add(2, 3), 5},
        {DataValue::Sub(INT_MIN, 1), INT_MIN},
        {DataValue::Sub(INT_MAX, -1), INT_MAX},
        {DataValue::Sub(7, 10), -3},
        {DataValue::Mul(INT_MAX / 2, 3), INT_MAX},
        {DataValue::Mul(INT_MIN, 2), INT_MIN},
        {DataValue::Mul(-INT_MAX, -16), INT_MAX},
        {DataValue::Mul(100000, -100000), INT_MIN},
        {DataValue::Mul(-6, 7), -42},
        {DataValue::Neg(INT_MIN), INT_MAX},
        {DataValue::Neg(5), -5},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
    // The 64-bit case shows that saturation does not depend on the operands being 32 bits wide.
    EXPECT_EQ(DataValue::Add<int64_t>(INT64_MAX, 1), INT64_MAX);
}

TEST(DataValue, FloatsConvertTruncatedAndHeldAtTheLimits) {
    struct Case {
        double value;
        int32_t expected;
    };
    // Fractions are cut toward zero, so -2.9 gives -2. Infinity is held at the limit, and NaN,
    // which has no nearest limit, becomes 0.
    const Case cases[] = {
        {2.9, 2},         {-2.9, -2},          {2147483647.5, INT_MAX}, {3e10, INT_MAX},  {-3e10, INT_MIN},
        {-2147483648.9, INT_MIN}, {std::numeric_limits<double>::infinity(), INT_MAX}, {std::nan(""), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(DataValue::FromFloat<int32_t>(c.value), c.expected) << c.value;
    EXPECT_EQ(DataValue::FromFloat<int16_t>(40000.0), INT16_MAX);
}

TEST(DataValue, RangesLogOnlyWhatLiesOutside) {
    gloam::testing::LogCapture log;
    EXPECT_EQ(DataValue::Clamp(5, 0, 10, "CX::Y() a"), 5);
    // Both bounds belong to the range, so 0 passes without a log line.
    EXPECT_TRUE(DataValue::InRange(0, 0, 10, "CX::Y() a"));
    EXPECT_TRUE(log.Lines().empty());

    EXPECT_EQ(DataValue::Clamp(-3, 0, 10, "CX::Y() a"), 0);
    EXPECT_EQ(DataValue::Clamp(INT_MAX, 0, 10, "CX::Y() a"), 10);
    EXPECT_FALSE(DataValue::InRange(11, 0, 10, "CX::Y() a"));
    // Asserted, not just expected, because the next line indexes the list.
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[0], std::string("CX::Y() a ") + SJIS("値が範囲外") + "[-3](0..10)");
}

TEST(DataValue, CountsAreCappedWithOneLine) {
    gloam::testing::LogCapture log;
    // A negative count becomes 0 without a log line; only exceeding the cap is reported.
    EXPECT_EQ(DataValue::Cap(-5, 100, "CX::Y() n"), 0);
    EXPECT_EQ(DataValue::Cap(100, 100, "CX::Y() n"), 100);
    EXPECT_TRUE(log.Lines().empty());
    // The int64_t operand makes the product 8000000000 instead of overflowing int, and the log
    // must show it in full.
    EXPECT_EQ(DataValue::Cap(int64_t{2000000000} * 4, 100, "CX::Y() n"), 100);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], std::string("CX::Y() n ") + SJIS("数が上限を超えた") + "[8000000000](" +
                                  SJIS("上限") + "100)");
}
