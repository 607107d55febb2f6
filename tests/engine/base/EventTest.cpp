/*
 * Checks auto-reset and manual-reset events against a clock the tests move by hand, so a timeout
 * depends on Advance and not on how fast the machine runs. Waits that need not block run on the
 * test's own thread. Those that must block run on a second thread, which hands its result back
 * through an atomic, and the test goes on only once the clock lists that thread as waiting.
 */
#include "engine/base/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/os/Clock.h"

using TovoGameSDK4th::Base::Thread::CEvent;
using TovoGameSDK4th::Base::Thread::CEventManual;
using TovoGameSDK4th::Base::Thread::IEvent;

namespace {

class EventTest : public ::testing::Test {
protected:
    os::VirtualClock clock;
    // Declared after the clock it points to, so it is destroyed first.
    os::ScopedClock scoped{&clock};
};

TEST_F(EventTest, ZeroWaitOnUnsignalledTimesOutAtOnce) {
    CEvent autoEvent;
    CEventManual manual;
    EXPECT_EQ(autoEvent.Wait(0), WAIT_TIMEOUT);
    EXPECT_EQ(manual.Wait(0), WAIT_TIMEOUT);
    EXPECT_FALSE(autoEvent.IsSet());
    EXPECT_NE(autoEvent.GetHandle(), nullptr);
}

TEST_F(EventTest, AutoResetReleasesOneWaitButFlagStaysSet) {
    CEvent event;
    event.Set();
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);  // consumed
    EXPECT_TRUE(event.IsSet());               // flag follows Set/Reset only
    event.Reset();
    EXPECT_FALSE(event.IsSet());
}

TEST_F(EventTest, ManualStaysSignalledUntilReset) {
    CEventManual event;
    event.Set();
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(event.Wait(10), WAIT_OBJECT_0);
    event.Reset();
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
}

TEST_F(EventTest, TimeoutFollowsVirtualClock) {
    CEvent event;
    // 1234 is none of the wait codes, so reading it back means that Wait has not returned.
    std::atomic<DWORD> result{1234};
    std::thread waiter([&] { result = event.Wait(100); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(99);
    // One millisecond of the 100 is left, so the waiter must still be listed.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_EQ(result.load(), 1234u);
    clock.Advance(1);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
}

TEST_F(EventTest, SetWakesInfiniteWaiter) {
    CEvent event;
    std::atomic<DWORD> result{1234};
    std::thread waiter([&] { result = event.Wait(INFINITE); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    event.Set();
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
}

TEST_F(EventTest, CloseAndRecreate) {
    CEventManual event;
    event.Set();
    event.Close();
    EXPECT_EQ(event.GetHandle(), nullptr);
    EXPECT_EQ(event.Wait(0), WAIT_FAILED);
    EXPECT_NE(event.Create(), nullptr);
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);  // new events start unsignalled
    event.Set();
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);  // still manual reset
}

}  // namespace
