#include "platform/os/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(VirtualClock, SleepEndsOnlyWhenTimeIsAdvanced) {
    os::VirtualClock clock(1000);
    os::ScopedClock scope(&clock);
    std::atomic<bool> done{false};
    std::thread t([&] {
        os::Sleep(50);
        done = true;
    });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(49);
    // Still asleep: virtual time has not reached the deadline.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_FALSE(done.load());
    clock.Advance(1);
    t.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(os::Now(), 1050u);
}

TEST(VirtualClock, WaitForReturnsPredicateOrTimeout) {
    os::VirtualClock clock;
    os::ScopedClock scope(&clock);
    std::mutex m;
    std::condition_variable cv;
    bool flag = false;
    std::atomic<int> result{-1};
    std::thread t([&] {
        std::unique_lock<std::mutex> lock(m);
        result = os::WaitFor(lock, cv, 100, [&] { return flag; }) ? 1 : 0;
    });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(100);
    t.join();
    EXPECT_EQ(result.load(), 0);

    std::thread t2([&] {
        std::unique_lock<std::mutex> lock(m);
        result = os::WaitFor(lock, cv, os::kInfinite, [&] { return flag; }) ? 1 : 0;
    });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    {
        std::lock_guard<std::mutex> g(m);
        flag = true;
    }
    cv.notify_all();
    t2.join();
    EXPECT_EQ(result.load(), 1);
}

TEST(RealClock, IsMonotonic) {
    const os::Millis a = os::Now();
    os::Sleep(2);
    EXPECT_GE(os::Now(), a + 2);
}

}  // namespace
