#include "platform/os/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Made before main, so gone after every static object made later (the real
// clock among them): when asked to, it keeps the ending process alive a
// while longer, as threads that still run at exit would.
struct LingerAtExit {
    std::atomic<int> ms{0};
    ~LingerAtExit() { std::this_thread::sleep_for(std::chrono::milliseconds(ms.load())); }
} g_Linger;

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

// A thread still in an endless wait when a test's clock ends (a loader
// thread the test does not own) goes on waiting on the real clock.
TEST(VirtualClock, AnEndlessWaitOutlivesItsClock) {
    std::mutex m;
    std::condition_variable cv;
    bool flag = false;
    std::atomic<bool> woke{false};
    std::thread t;
    {
        auto clock = std::make_unique<os::VirtualClock>();
        os::ScopedClock scope(clock.get());
        t = std::thread([&] {
            std::unique_lock<std::mutex> lock(m);
            woke = os::WaitFor(lock, cv, os::kInfinite, [&] { return flag; });
        });
        ASSERT_TRUE(clock->WaitForWaiters(1));
    }
    EXPECT_FALSE(woke.load());
    {
        std::lock_guard<std::mutex> g(m);
        flag = true;
    }
    cv.notify_all();
    t.join();
    EXPECT_TRUE(woke.load());
}

TEST(VirtualClock, SettledSteppingLetsEveryWokenThreadFinishItsStep) {
    os::VirtualClock clock(0);
    os::ScopedClock scope(&clock);
    EXPECT_FALSE(clock.WaitUntilSettled(1, 1));  // nobody waits yet
    // Two sleepers with different periods, each slow in real time after it
    // wakes: time moves on only once both sleep again, so each sees exactly
    // the times it was due.
    auto sleeper = [](os::Millis period, std::vector<os::Millis>* seen) {
        for (int i = 0; i < 12; ++i) {
            os::Sleep(static_cast<uint32_t>(period));
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            seen->push_back(os::Now());
        }
    };
    std::vector<os::Millis> tens, sevens;
    std::thread a(sleeper, 10, &tens);
    std::thread b(sleeper, 7, &sevens);
    using Step = os::VirtualClock::Step;
    while (clock.Now() < 84) ASSERT_EQ(clock.AdvanceWhenSettled({2, {}, {}}), Step::kMoved);
    b.join();  // the sevens take their last step without the clock; the tens go on alone
    EXPECT_EQ(clock.AdvanceWhenSettled({1, {}, {}}, 89), Step::kIdle);  // the next is at 90
    while (clock.Now() < 120) ASSERT_EQ(clock.AdvanceWhenSettled({1, {}, {}}), Step::kMoved);
    a.join();
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(tens[i], 10u * (i + 1)) << i;
        EXPECT_EQ(sevens[i], 7u * (i + 1)) << i;
    }
}

// A thread that waits on the real clock when the program ends (the window's
// thread, a loader's) goes on reading it while the static objects go.
TEST(RealClockDeathTest, OutlivesThreadsWaitingAtExit) {
    os::Now();  // the clock made first, as a program's start makes it
    EXPECT_EXIT(
        {
            g_Linger.ms = 300;
            std::thread([] {
                for (;;) os::Sleep(1);
            }).detach();
            os::Sleep(5);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RealClock, IsMonotonic) {
    const os::Millis a = os::Now();
    os::Sleep(2);
    EXPECT_GE(os::Now(), a + 2);
}

}  // namespace
