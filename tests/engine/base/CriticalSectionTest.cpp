#include "engine/base/CriticalSection.h"

#include <gtest/gtest.h>

#include <thread>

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

}  // namespace
