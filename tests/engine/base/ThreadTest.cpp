/*
 * Checks the life of a CThread: start, stop, restart, sleep, priority and callback, and how a
 * CThreadManager lists and stops such threads. The helper classes loop or run a lambda on their
 * own thread and leave results in atomics, which the test thread reads once a Stop, restart or
 * WaitAll has waited for the run to end. What a thread touches is declared before it and so
 * outlives it. Threads are stopped before their object leaves scope, because ThreadProc uses
 * members of the derived class.
 */
#include "engine/base/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/base/ThreadManager.h"
#include "platform/os/Clock.h"

namespace Thread = TovoGameSDK4th::Base::Thread;
namespace Template = TovoGameSDK4th::Base::Template;
using Thread::CThread;
using Thread::CThreadManager;

namespace {

// Loops until asked to stop, sleeping on its stop event.
class CWorker : public CThread {
public:
    void ThreadProc() override {
        id = Thread::GetCurrentThreadId();
        while (IsRunning()) Sleep(1000000);
        // Set after the loop, so reading true once Stop has returned shows that Stop waited for
        // the end and did not just ask for it.
        finished = true;
    }
    std::atomic<DWORD> id{0};
    std::atomic<bool> finished{false};
};

// Runs one action on its own thread.
template <class F>
class CActionThread : public CThread {
public:
    explicit CActionThread(F action) : m_Action(action) {}
    void ThreadProc() override {
        m_Action(*this);
        // Reached when the action has returned, which tells an action that came back from one that
        // is still asleep.
        done = true;
    }
    std::atomic<bool> done{false};

private:
    // Held by value, but a lambda's reference captures still need their targets alive until the
    // thread is joined.
    F m_Action;
};
template <class F>
CActionThread(F) -> CActionThread<F>;

TEST(Thread, StartRunsAndStopJoins) {
    CWorker worker;
    EXPECT_EQ(worker.GetThreadId(), CThread::kNoThread);
    EXPECT_FALSE(worker.IsRunning());
    ASSERT_TRUE(worker.Start(0));
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_NE(worker.GetThreadId(), Thread::GetCurrentThreadId());
    worker.Stop();
    EXPECT_TRUE(worker.finished.load());
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.GetThreadId(), CThread::kNoThread);
    worker.Stop();  // again: nothing attached
}

TEST(Thread, RestartStopsThePreviousThread) {
    CWorker worker;
    ASSERT_TRUE(worker.Start(0));
    ASSERT_TRUE(worker.Start(0));  // joins the first run, starts a second
    EXPECT_TRUE(worker.IsRunning());
    worker.Stop();
    EXPECT_TRUE(worker.finished.load());
}

// The ending thread takes its own object's lock on the way out while a
// restart (which holds that lock) joins it.
TEST(Thread, RestartJoinsAThreadThatTakesItsOwnLock) {
    std::atomic<int> exits{0};
    CActionThread thread([&](CThread& self) {
        while (self.IsRunning()) self.Sleep(1000000);
        self.GetPriority();  // locked operation
        ++exits;
    });
    ASSERT_TRUE(thread.Start(0));
    ASSERT_TRUE(thread.Start(0));
    // The second Start joined the first run before returning, so one exit is counted here. The
    // second run loops on until the Stop below brings the count to 2.
    EXPECT_EQ(exits.load(), 1);
    thread.Stop();
    EXPECT_EQ(exits.load(), 2);
}

TEST(Thread, PriorityStartIsBestEffort) {
    CWorker worker;
    EXPECT_FALSE(worker.SetPriority(Thread::THREAD_PRIORITY_LOWEST));  // no thread yet
    EXPECT_EQ(worker.GetPriority(), 0);
    EXPECT_EQ(worker.Suspend(), 0u);
    ASSERT_TRUE(worker.Start(Thread::THREAD_PRIORITY_LOWEST));
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_EQ(worker.GetPriority(), Thread::THREAD_PRIORITY_LOWEST);
    EXPECT_EQ(worker.Suspend(), 0u);
    // Both calls give the suspend count from before the call, 0 and then 1. The pair leaves the
    // thread running, so the Stop below can join it.
    EXPECT_EQ(worker.Resume(), 1u);
    worker.Stop();
    EXPECT_EQ(worker.GetPriority(), 0);
}

TEST(Thread, SleepFromAnotherThreadReturnsAtOnce) {
    // Nobody advances this clock, so a Sleep that did wait would hang the test.
    os::VirtualClock clock;
    os::ScopedClock scoped(&clock);
    CWorker worker;
    ASSERT_TRUE(worker.Start(0));
    worker.Sleep(100000);  // not the worker's thread: no wait at all
    worker.Sleep(0);
    worker.Stop();
}

TEST(Thread, SleepOnItsThreadEndsWithTheStopRequest) {
    os::VirtualClock clock;
    os::ScopedClock scoped(&clock);
    CActionThread thread([](CThread& self) { self.Sleep(100000); });
    ASSERT_TRUE(thread.Start(0));
    // Makes sure the thread is already asleep; otherwise the stop request could come before the
    // Sleep and the wake-up would go untested.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_FALSE(thread.done.load());
    thread.RequestStop();  // no time passes on the clock
    thread.Stop();
    EXPECT_TRUE(thread.done.load());
    // The time is still 0, so the request ended the sleep and not its deadline at 100000.
    EXPECT_EQ(clock.Now(), 0u);
}

TEST(Thread, StopFromInsideOnlyRequests) {
    // Starts as true so that the test also fails if the action never gets to store its result.
    std::atomic<bool> runningAfterStop{true};
    CActionThread thread([&](CThread& self) {
        self.Stop();  // must not wait for itself
        runningAfterStop = self.IsRunning();
    });
    ASSERT_TRUE(thread.Start(0));
    thread.Stop();
    EXPECT_TRUE(thread.done.load());
    EXPECT_FALSE(runningAfterStop.load());
}

struct Counter {
    std::atomic<int> calls{0};
    void Hit() { ++calls; }
};

TEST(Thread, CallbackRunsInsteadOfThreadProc) {
    Counter counter;
    CWorker worker;
    ASSERT_TRUE(worker.StartWithCallback(Template::MakeCallback(&counter, &Counter::Hit), 0));
    worker.Stop();
    EXPECT_EQ(counter.calls.load(), 1);
    EXPECT_FALSE(worker.finished.load());  // ThreadProc never ran
    // Start takes no callback, yet this run calls Hit again and not ThreadProc, which makes the
    // second count 2.
    ASSERT_TRUE(worker.Start(0));          // the callback stays set
    worker.Stop();
    EXPECT_EQ(counter.calls.load(), 2);
}

class ThreadManagerTest : public ::testing::Test {
protected:
    void StartAll() {
        for (CWorker& w : workers) {
            // Must come before Start, so that the thread is listed in this manager and not in the
            // process-wide one.
            w.SetThreadManager(&manager);
            ASSERT_TRUE(w.Start(0));
        }
    }
    // Also covers a test that failed halfway. A Stop on a worker that has already ended finds
    // nothing attached and does no harm.
    void TearDown() override {
        for (CWorker& w : workers) w.Stop();
    }
    CThreadManager manager;
    CWorker workers[3];
};

TEST_F(ThreadManagerTest, StopAllRunsOnce) {
    StartAll();
    EXPECT_EQ(manager.GetCount(), 3u);
    EXPECT_TRUE(manager.StopAll());
    EXPECT_EQ(manager.GetCount(), 0u);
    for (CWorker& w : workers) EXPECT_TRUE(w.finished.load());

    CWorker late;
    late.SetThreadManager(&manager);
    ASSERT_TRUE(late.Start(0));
    EXPECT_FALSE(manager.StopAll());  // second call touches nothing
    EXPECT_TRUE(late.IsRunning());
    late.Stop();
}

TEST_F(ThreadManagerTest, WaitAllReturnsWhenTheListEmpties) {
    StartAll();
    // The requests come from another thread because this one blocks in WaitAll. RequestStop does
    // not wait; the list empties as the loops end.
    std::thread stopper([&] {
        for (CWorker& w : workers) w.RequestStop();
    });
    manager.WaitAll();
    stopper.join();
    EXPECT_EQ(manager.GetCount(), 0u);
    for (CWorker& w : workers) EXPECT_TRUE(w.finished.load());
}

TEST_F(ThreadManagerTest, StopAllFromTheOnlyListedThreadReturns) {
    std::atomic<bool> result{false};
    // StopAll runs on the one thread it would have to stop, so it must leave the caller out of its
    // wait or it would never return.
    CActionThread thread([&](CThread&) { result = manager.StopAll(); });
    thread.SetThreadManager(&manager);
    ASSERT_TRUE(thread.Start(0));
    manager.WaitAll();  // Stop would forget the id StopAll compares with
    thread.Stop();
    EXPECT_TRUE(result.load());
}

TEST(ThreadManager, ProcessManagerListsRunningThreads) {
    CThreadManager* manager = CThreadManager::GetInstance();
    ASSERT_EQ(manager, CThreadManager::GetInstance());
    // The process manager is shared with whatever else runs here, so the test compares with the
    // count found at the start and does not expect 0.
    const size_t before = manager->GetCount();
    CWorker worker;
    ASSERT_TRUE(worker.Start(0));
    EXPECT_EQ(manager->GetCount(), before + 1);
    worker.Stop();
    EXPECT_EQ(manager->GetCount(), before);
}

}  // namespace
