/*
 * Checks the stopwatch CTimer and the frame pacer CFPSTimer against a virtual clock, so that times
 * compare exactly. The stopwatch tests move the clock themselves between calls. A frame wait
 * blocks until its deadline, so it runs on a second thread while the test thread moves the clock
 * there.
 */
#include "engine/base/FPSTimer.h"
#include "engine/base/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/os/Clock.h"

using namespace TovoGameSDK4th::Base::Timer;

namespace {

class TimerTest : public ::testing::Test {
protected:
    os::VirtualClock clock{100000};
    // Declared after the clock it installs, so it is destroyed first and the clock outlives its
    // use.
    os::ScopedClock scope{&clock};
};

TEST_F(TimerTest, StopwatchRunsPausesAndResumes) {
    CTimer t;
    t.Start();
    clock.Advance(30);
    EXPECT_EQ(t.GetTime(), 30);
    clock.Advance(20);
    t.Pause();
    clock.Advance(1000);
    EXPECT_EQ(t.GetTime(), 50);
    t.Resume();
    clock.Advance(5);
    EXPECT_EQ(t.GetTime(), 55);
    // Replaces the time without stopping the watch: 7 plus the next 3 ms reads 10.
    t.SetTime(7);
    clock.Advance(3);
    EXPECT_EQ(t.GetTime(), 10);
    t.Reset();
    EXPECT_EQ(t.GetTime(), 0);
}

TEST_F(TimerTest, StoppedStopwatchKeepsItsTime) {
    CTimer t;
    t.Start();
    clock.Advance(40);
    t.Stop();
    t.Stop();
    t.Pause();
    clock.Advance(500);
    EXPECT_EQ(t.GetTime(), 40);
    clock.Advance(500);
    EXPECT_EQ(t.GetTime(), 40);  // GetTime did not start it
    CTimer fresh;
    clock.Advance(10);
    EXPECT_EQ(fresh.GetTime(), 0);
}

// Runs fps.Wait() on a worker and moves the virtual clock to wherever it sleeps.
void WaitFrame(os::VirtualClock& clock, CFPSTimer& fps) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        fps.Wait();
        done = true;
    });
    while (!done) {
        // Moves time when somebody sleeps, and then exactly to the deadline, so the clock shows
        // the true frame length. A Wait that returns without sleeping ends the loop through done.
        if (clock.Waiters() > 0) clock.AdvanceToNextDeadline();
        std::this_thread::yield();
    }
    worker.join();
}

TEST_F(TimerTest, SixtyFramesAlternateSixteenAndSeventeen) {
    CFPSTimer fps;
    std::vector<os::Millis> steps;
    os::Millis last = clock.Now();
    for (int i = 0; i < 12; ++i) {
        WaitFrame(clock, fps);
        steps.push_back(clock.Now() - last);
        last = clock.Now();
        EXPECT_FALSE(fps.IsSkipFrame());
    }
    // A frame lasts 1000 / 60 = 16.67 ms and the fraction is carried over: the deadlines fall at
    // 16, 33, 49, 66, 83, 99 and so on up to 199.
    const std::vector<os::Millis> expected{16, 17, 16, 17, 17, 16, 17, 17, 16, 17, 17, 16};
    EXPECT_EQ(steps, expected);
}

TEST_F(TimerTest, LateFramesSkipOrRestartTheSchedule) {
    CFPSTimer fps;
    clock.Advance(16 + 60);  // 60 ms late: three frames and more behind
    // Called directly, since a late frame does not sleep; a sleep here would hang with nobody
    // moving the clock.
    fps.Wait();
    EXPECT_TRUE(fps.IsSkipFrame());

    CFPSTimer other;
    clock.Advance(17 + 300);  // 300 ms late: forgotten, schedule restarts now
    other.Wait();
    EXPECT_FALSE(other.IsSkipFrame());
    const os::Millis restart = clock.Now();
    WaitFrame(clock, other);
    EXPECT_EQ(clock.Now() - restart, 17u);  // the next step of the carried fraction
}

TEST_F(TimerTest, ZeroFpsKeepsTheOldPace) {
    CFPSTimer fps;
    fps.SetFPS(0);
    EXPECT_EQ(fps.GetFPS(), 0);
    const os::Millis start = clock.Now();
    WaitFrame(clock, fps);
    EXPECT_EQ(clock.Now() - start, 16u);
}

TEST_F(TimerTest, FrameTimeOfTwoPeriodsRestartsTheSchedule) {
    CFPSTimer fps;
    fps.BeginFrame();
    clock.Advance(31);
    EXPECT_EQ(fps.GetFrameTime(), 31);
    fps.BeginFrame();
    clock.Advance(40);  // two periods (2 x 16) or more: the schedule restarts
    // Called for its effect on the schedule. The earlier 31 ms stayed under the limit of 32; these
    // 40 ms pass it. Without a restart the first deadline would lie 71 - 16 = 55 ms in the past
    // and the next wait would not last 16.
    fps.GetFrameTime();
    const os::Millis start = clock.Now();
    WaitFrame(clock, fps);
    EXPECT_EQ(clock.Now() - start, 16u);
}

}  // namespace
