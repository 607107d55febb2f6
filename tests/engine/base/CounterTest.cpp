/*
 * Checks the linear, quadratic, logarithmic and sine counters, which move an integer from one
 * value to another in a given number of steps. The tests work through the common interface where
 * they can: Set starts a run, Next and Prev move by one step, and SetCount jumps. Set also
 * restarts a used counter, so one object serves several rows of the table of curves. A negative
 * step count runs the curve reversed, which makes no difference to the linear one.
 */
#include "engine/base/Counter.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using namespace TovoGameSDK4th::Base::Math;

namespace {

// Values at steps 0..steps, reached through Next.
std::vector<int> RunOut(ICounter& counter, int from, int to, int steps) {
    counter.Set(from, to, steps);
    // Next returns 1 instead of a value once the end is reached, so IsEnd is tested before each
    // call. A run of 4 steps gives 5 values, the start included.
    std::vector<int> values{counter.GetValue()};
    while (!counter.IsEnd()) values.push_back(counter.Next());
    return values;
}

TEST(Counter, NewCounterIsAllZero) {
    CLinearCounter linear;
    CSinCounter sine;
    for (ICounter* c : std::initializer_list<ICounter*>{&linear, &sine}) {
        EXPECT_EQ(c->GetValue(), 0);
        EXPECT_EQ(c->GetFrom(), 0);
        EXPECT_EQ(c->GetTo(), 0);
        EXPECT_EQ(c->GetCount(), 0);
        EXPECT_EQ(c->GetSteps(), 0);
        EXPECT_TRUE(c->IsBegin());
    }
}

TEST(Counter, WorkedCurves) {
    CLinearCounter linear;
    CQuadraticCounter quadratic;
    CLogCounter logarithmic;
    CSinCounter sine;
    struct Case {
        ICounter* counter;
        int from, to, steps;
        std::vector<int> values;
    } cases[] = {
        {&linear, 0, 100, 4, {0, 25, 50, 75, 100}},
        {&linear, 0, 100, -4, {0, 25, 50, 75, 100}},
        {&linear, 100, 0, 3, {100, 67, 34, 0}},  // 100 + (-100 * 1) / 3 truncates to -33
        {&quadratic, 0, 100, 4, {0, 6, 25, 56, 100}},
        {&quadratic, 0, 100, -4, {0, 43, 75, 93, 100}},
        // ln(s + 1) / ln 5 * 100: 43.07, 68.26, 86.13
        {&logarithmic, 0, 100, 4, {0, 43, 68, 86, 100}},
        // reversed: 100 - 100 * ln(n - s + 1) / ln 5
        {&logarithmic, 0, 100, -4, {0, 13, 31, 56, 100}},
        // sin 22.5, 45, 67.5 degrees
        {&sine, 0, 100, 4, {0, 38, 70, 92, 100}},
        {&sine, 0, 100, -4, {0, 7, 29, 61, 100}},
        // Truncation is toward zero over the whole result: -10 + 1.25 = -8.75.
        {&quadratic, -10, 10, 4, {-10, -8, -5, 1, 10}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunOut(*c.counter, c.from, c.to, c.steps), c.values)
            << c.from << " -> " << c.to << " in " << c.steps;
        // The sign only picks the direction of the curve; GetSteps reports the magnitude.
        EXPECT_EQ(c.counter->GetSteps(), c.steps < 0 ? -c.steps : c.steps);
    }
}

TEST(Counter, StepsAtTheEndsAndOutOfRange) {
    CLinearCounter c;
    c.Set(0, 100, 4);
    // The 1 says that no step was taken and is not a value of the curve, as the unchanged 0 below
    // shows.
    EXPECT_EQ(c.Prev(), 1);  // at step 0: nothing changes
    EXPECT_EQ(c.GetValue(), 0);
    EXPECT_EQ(c.GetCount(), 0);
    // A negative count is taken by its magnitude, so -2 lands on step 2. Counts past the end are
    // held at the last step, which is also where INT_MIN goes below.
    EXPECT_EQ(c.SetCount(-2), 50);
    EXPECT_EQ(c.GetCount(), 2);
    EXPECT_EQ(c.SetCount(99), 100);
    EXPECT_EQ(c.GetCount(), 4);
    EXPECT_TRUE(c.IsEnd());
    EXPECT_EQ(c.Next(), 1);  // at the end: nothing changes
    EXPECT_EQ(c.GetValue(), 100);
    EXPECT_EQ(c.Prev(), 75);
    EXPECT_EQ(c.SetCount(INT_MIN), 100);
}

TEST(Counter, ZeroStepsMakeAOneStepCounter) {
    CQuadraticCounter c;
    c.Set(5, 9, 0);
    EXPECT_EQ(c.GetSteps(), 1);
    EXPECT_EQ(c.GetValue(), 5);
    EXPECT_EQ(c.Next(), 9);
    EXPECT_TRUE(c.IsEnd());
}

TEST(Counter, WideRangesStayExact) {
    CLinearCounter linear;
    // The span is 4294967295 and does not fit in 32 bits. Half of it, truncated, is 2147483647,
    // and INT_MIN plus that is -1.
    EXPECT_EQ(RunOut(linear, INT_MIN, INT_MAX, 2),
              (std::vector<int>{INT_MIN, -1, INT_MAX}));
    CQuadraticCounter quadratic;
    quadratic.Set(0, 1000, 100000);  // the square of the step passes 32 bits
    EXPECT_EQ(quadratic.SetCount(99999), 999);  // 1000 * 0.99998
    EXPECT_EQ(quadratic.SetCount(30001), 90);  // 90.006
    CLinearCounter huge;
    // The magnitude of INT_MIN is one more than an int can hold, so the step count is held at
    // INT_MAX.
    huge.Set(0, 10, INT_MIN);
    EXPECT_EQ(huge.GetSteps(), INT_MAX);
}

TEST(Counter, CopiesCarryTheWholeState) {
    CLogCounter a;
    a.Set(0, 100, -4);
    a.Next();
    CLogCounter b = a;
    EXPECT_EQ(b.GetValue(), a.GetValue());
    // Both counters move from step 1 to step 2 here, each on its own state. The next call moves b
    // alone to step 3, where the reversed curve gives 56.
    EXPECT_EQ(b.Next(), a.Next());
    EXPECT_EQ(b.Next(), 56);
}

}  // namespace
