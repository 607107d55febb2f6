#include "engine/base/CriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/os/Clock.h"

using TovoGameSDK4th::Base::Thread::CCriticalLock;
using TovoGameSDK4th::Base::Thread::CCriticalSection;

namespace {

TEST(CriticalSection, LeaveWithoutEnterIsHarmless) {
    CCriticalSection cs;
    cs.Leave();
    EXPECT_EQ(cs.GetEnterCount(), 0);
    cs.Enter();
    cs.Enter();
    EXPECT_EQ(cs.GetEnterCount(), 2);
    cs.Leave();
    cs.Leave();
    EXPECT_EQ(cs.GetEnterCount(), 0);
}

TEST(CriticalSection, DestroyWhileEnteredReleases) {
    auto* cs = new CCriticalSection;
    cs->Enter();
    cs->Enter();
    delete cs;  // logs and leaves twice; must not abort
}

TEST(CriticalLock, NullSectionStillBalances) {
    CCriticalLock lock(nullptr);
    lock.Enter();
    lock.Leave();
    lock.Leave();
    lock.Leave();  // one too many: logged only
}

TEST(CriticalLock, ExcludesOtherThreads) {
    CCriticalSection cs;
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            CCriticalLock lock(cs);
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 20000);
    EXPECT_EQ(cs.GetEnterCount(), 0);
}

// Nested entries only count: another thread gets in once the outermost one
// has left, not before.
TEST(CriticalSection, NestedEntriesHoldOtherThreadsOutUntilTheLastLeave) {
    CCriticalSection cs;
    cs.Enter();
    cs.Enter();
    cs.Enter();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        CCriticalLock lock(cs);
        entered = true;
    });
    cs.Leave();
    cs.Leave();
    EXPECT_EQ(cs.GetEnterCount(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered);
    cs.Leave();
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(cs.GetEnterCount(), 0);
}

// A virtual clock moves while the thread it follows waits for a section whose
// holder sleeps on the clock (a sound stopping with its volume ramp while the
// frame thread wants the same sound): only time can free the section. While
// the holder computes, the clock does not move.
TEST(CriticalSection, AThreadWaitingForASleepingHolderIsSettled) {
    os::VirtualClock clock;
    os::ScopedClock installed(&clock);
    CCriticalSection cs;
    std::atomic<bool> held{false}, computing{true}, entered{false};
    std::thread holder([&] {
        CCriticalLock lock(cs);
        held = true;
        while (computing) std::this_thread::yield();
        for (int i = 0; i < 20; ++i) os::Sleep(1);
    });
    while (!held) std::this_thread::yield();
    std::thread frame([&] {
        CCriticalLock lock(cs);
        entered = true;
    });
    using Step = os::VirtualClock::Step;
    const os::VirtualClock::Settled settled{1, frame.get_id(), {}};
    EXPECT_EQ(clock.AdvanceWhenSettled(settled, os::kNever, 50), Step::kTimedOut);
    computing = false;
    for (int i = 0; i < 100 && !entered; ++i) {
        if (clock.AdvanceWhenSettled(settled, os::kNever, 1000) == Step::kTimedOut && !entered) break;
    }
    holder.join();
    frame.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(clock.Now(), 20u);
    EXPECT_EQ(cs.GetEnterCount(), 0);
}

}  // namespace
