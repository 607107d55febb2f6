/*
 * Runs CIntervalTimer against a virtual clock and compares the exact ticks at which its callbacks
 * ran. The callbacks run on the timer's own thread: RunUntil leads that thread from deadline to
 * deadline, a Recorder notes the time of each call, and TracedCallback tells when the timer
 * deleted it. Reaching a time does not mean the callback due then has finished, so tests follow
 * RunUntil with Eventually, which waits in real time, before they rely on the last call.
 */
#include "engine/base/IntervalTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/Clock.h"

using namespace TovoGameSDK4th::Base;
using Timer::CIntervalTimer;

namespace {

// Records the virtual time of every call; may run an action inside the call.
class Recorder {
public:
    void Hit() {
        // The action is copied under the lock and run after it is released. An action may call
        // SetAction, which takes the same non-recursive mutex and would deadlock otherwise; the
        // copy also stays alive while m_Action is replaced.
        std::function<void()> action;
        {
            std::lock_guard<std::mutex> g(m_Mutex);
            m_Times.push_back(os::TickCount());
            action = m_Action;
        }
        if (action) action();
    }
    std::vector<DWORD> Times() {
        std::lock_guard<std::mutex> g(m_Mutex);
        return m_Times;
    }
    size_t Count() { return Times().size(); }
    void SetAction(std::function<void()> action) {
        std::lock_guard<std::mutex> g(m_Mutex);
        m_Action = std::move(action);
    }

private:
    std::mutex m_Mutex;
    std::vector<DWORD> m_Times;
    std::function<void()> m_Action;
};

// A callback that reports its own deletion.
class TracedCallback : public Template::function_callback_v {
public:
    // Neither pointer is owned. Both targets must outlive the callback, whose destructor still
    // writes the flag.
    TracedCallback(Recorder* recorder, std::atomic<bool>* deleted)
        : m_Recorder(recorder), m_Deleted(deleted) {}
    ~TracedCallback() override { *m_Deleted = true; }
    void Invoke() override { m_Recorder->Hit(); }

private:
    Recorder* m_Recorder;
    std::atomic<bool>* m_Deleted;
};

// Waits in real time (bounded) for a condition another thread makes true.
template <class Pred>
bool Eventually(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

class IntervalTimerTest : public ::testing::Test {
protected:
    // Moves virtual time to `target` along the deadlines the timer thread
    // asks for, so every pass it would make on a real clock happens, at the
    // time it would happen.
    void RunUntil(os::Millis target) {
        // A deadline before the target is stepped to by itself; one at or past it ends the run
        // with the clock exactly on the target. With target 600, a deadline of 350 is a step and
        // one of 600 is reached by Set, so the callback due at 600 may still be running when this
        // returns.
        while (clock.Now() < target) {
            ASSERT_TRUE(clock.WaitForWaiters(1));
            const os::Millis next = clock.NextDeadline();
            if (next == os::kNever) continue;  // between two waits
            if (next >= target) {
                clock.Set(target);
            } else {
                clock.AdvanceToNextDeadline();
            }
        }
    }

    DWORD AddRecorded(DWORD first, DWORD repeat, DWORD count) {
        return timer->Add(Template::MakeCallback(&recorder, &Recorder::Hit), first, repeat, count);
    }

    // The order of these members matters. The virtual clock is in place before the timer is built,
    // and since members are destroyed in reverse, the timer goes first, while the recorder and
    // clock it uses still exist.
    os::VirtualClock clock{0};
    os::ScopedClock scope{&clock};
    Recorder recorder;
    std::unique_ptr<CIntervalTimer> timer = std::make_unique<CIntervalTimer>();
};

TEST_F(IntervalTimerTest, CountOneCallsOnceAfterTheFirstIntervalThenRemoves) {
    std::atomic<bool> deleted{false};
    // With a count of 1 the repeat interval of 30 is never used; a second call would show up at
    // 130.
    const DWORD id = timer->Add(new TracedCallback(&recorder, &deleted), 100, 30, 1);
    ASSERT_NE(id, 0u);
    RunUntil(100);
    ASSERT_TRUE(Eventually([&] { return deleted.load(); }));
    RunUntil(1000);
    EXPECT_EQ(recorder.Times(), (std::vector<DWORD>{100}));
    timer->WaitUntilGone(id);
}

TEST_F(IntervalTimerTest, CountThreeCallsAtFirstThenRepeatInterval) {
    const DWORD id = AddRecorded(100, 250, 3);
    RunUntil(600);
    ASSERT_TRUE(Eventually([&] { return recorder.Count() == 3; }));
    timer->WaitUntilGone(id);
    RunUntil(2000);
    EXPECT_EQ(recorder.Times(), (std::vector<DWORD>{100, 350, 600}));
}

TEST_F(IntervalTimerTest, EndlessEntryKeepsItsScheduleUntilRemoved) {
    const DWORD id = AddRecorded(200, 100, 0);
    RunUntil(700);
    ASSERT_TRUE(Eventually([&] { return recorder.Count() == 6; }));
    timer->Remove(id);
    timer->WaitUntilGone(id);
    RunUntil(1500);
    EXPECT_EQ(recorder.Times(), (std::vector<DWORD>{200, 300, 400, 500, 600, 700}));
}

TEST_F(IntervalTimerTest, PausedSpanDelaysTheNextCall) {
    // Paused from 200 to 700, the entry is 500 late: the first call moves from 1000 to 1500 and
    // the second follows 1000 later, at 2500. One Resume is enough after two Pauses.
    const DWORD id = AddRecorded(1000, 1000, 2);
    RunUntil(200);
    timer->Pause(id);
    timer->Pause(id);  // pausing again keeps the first pause time
    RunUntil(700);
    timer->Resume(id);
    RunUntil(3000);
    ASSERT_TRUE(Eventually([&] { return recorder.Count() == 2; }));
    EXPECT_EQ(recorder.Times(), (std::vector<DWORD>{1500, 2500}));
}

TEST_F(IntervalTimerTest, RemoveFromItsOwnCallbackStopsItAndDeletesItInThatPass) {
    std::atomic<bool> deleted{false};
    DWORD id = 0;
    // The action reads id by reference, and id is set only when Add returns. That is early enough,
    // because the clock stands at 0 until RunUntil and the first call is due at 100.
    recorder.SetAction([&] { timer->Remove(id); });
    id = timer->Add(new TracedCallback(&recorder, &deleted), 100, 100, 0);
    RunUntil(100);
    // No more virtual time passes: the entry must go in the pass that called it.
    ASSERT_TRUE(Eventually([&] { return deleted.load(); }));
    RunUntil(1000);
    EXPECT_EQ(recorder.Times(), (std::vector<DWORD>{100}));
}

TEST_F(IntervalTimerTest, CallbacksMayAddAndPauseEntries) {
    Recorder second;
    std::atomic<DWORD> added{0};
    recorder.SetAction([&] {
        added = timer->Add(Template::MakeCallback(&second, &Recorder::Hit), 100, 100, 0);
        timer->Pause(added);
        recorder.SetAction(nullptr);
    });
    // At 100 the action adds an entry due at 200 and pauses it at once. Resumed at 1000 it has
    // been paused for 900, so its first call comes at 200 + 900 = 1100.
    AddRecorded(100, 1000, 1);
    RunUntil(1000);
    EXPECT_EQ(second.Count(), 0u);
    timer->Resume(added);
    RunUntil(1100);
    ASSERT_TRUE(Eventually([&] { return second.Count() == 1; }));
    EXPECT_EQ(second.Times(), (std::vector<DWORD>{1100}));
}

TEST_F(IntervalTimerTest, NullCallbackIsRefusedAndUnknownIdsAreIgnored) {
    EXPECT_EQ(timer->Add(nullptr, 10, 10, 0), 0u);
    timer->Remove(12345);
    timer->Pause(12345);
    timer->Resume(12345);
    timer->WaitUntilGone(12345);
    EXPECT_EQ(AddRecorded(10, 10, 1), 2u);
    EXPECT_EQ(AddRecorded(10, 10, 1), 3u);
}

TEST(IntervalTimerIds, SkipZeroAndTheTopTwoValues) {
    // Pairs of last id and next id. 0xFFFFFFFD is the highest id given out; after it the count
    // restarts at 1, as 0 is what Add returns for a refusal.
    const std::pair<DWORD, DWORD> cases[] = {
        {1, 2}, {2, 3}, {0xFFFFFFFCu, 0xFFFFFFFDu}, {0xFFFFFFFDu, 1},
        {0xFFFFFFFEu, 1}, {0xFFFFFFFFu, 1}, {0, 1},
    };
    for (auto [last, next] : cases) EXPECT_EQ(CIntervalTimer::NextId(last), next) << last;
}

TEST_F(IntervalTimerTest, DestructionDeletesEveryEntryAfterTheThreadEnds) {
    // One entry has been called and would repeat, the other is not due until 5000. Both flags are
    // read straight after reset, so deletion must be complete when the destructor returns.
    std::atomic<bool> deleted[2] = {false, false};
    timer->Add(new TracedCallback(&recorder, &deleted[0]), 100, 100, 0);
    timer->Add(new TracedCallback(&recorder, &deleted[1]), 5000, 100, 0);
    RunUntil(100);
    ASSERT_TRUE(Eventually([&] { return recorder.Count() == 1; }));
    timer.reset();
    EXPECT_TRUE(deleted[0]);
    EXPECT_TRUE(deleted[1]);
}

TEST_F(IntervalTimerTest, WaitUntilGoneReturnsOnceTheThreadHasEnded) {
    std::atomic<bool> deleted{false};
    const DWORD id = timer->Add(new TracedCallback(&recorder, &deleted), 100, 100, 0);
    timer->Remove(id);
    timer->Stop();
    timer->WaitUntilGone(id);  // would spin for ever if it waited for the thread
    EXPECT_TRUE(deleted);
    EXPECT_EQ(recorder.Count(), 0u);
}

TEST_F(IntervalTimerTest, WaitUntilGoneFromTheTimersOwnCallbackReturns) {
    std::atomic<bool> returned{false};
    DWORD id = 0;
    // The entry cannot go before its callback returns, so a plain wait here would wait for itself.
    recorder.SetAction([&] {
        timer->WaitUntilGone(id);
        returned = true;
    });
    id = AddRecorded(100, 100, 1);
    RunUntil(100);
    EXPECT_TRUE(Eventually([&] { return returned.load(); }));
}

}  // namespace
