#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tasks/TaskControlWithTrans.h"
#include "tests/engine/tasks/RecordingTask.h"

using DuruZudo::CTaskControlWithTrans;
using DuruZudo::ITask;
using gloam::testing::Factory;
using gloam::testing::LoggingEffects;
using gloam::testing::RecordingTask;

namespace {

using Log = std::vector<std::string>;

class TaskControlWithTransTest : public ::testing::Test {
protected:
    void SetUp() override { control.SetTransFactory(&effects); }

    RecordingTask* Add(int id, bool next = false) {
        auto* task = new RecordingTask(std::to_string(id), &log);
        EXPECT_TRUE(next ? control.AddNextTask(task, id, true) : control.AddTask(task, id, true));
        return task;
    }
    Log Take() { return std::exchange(log, {}); }
    // One frame: the control's update, then its draw.
    Log Frame() {
        Take();
        control.Update();
        control.Draw();
        return Take();
    }

    Log log;
    LoggingEffects effects{&log};
    Factory factory{&log};
    CTaskControlWithTrans control;
};

TEST_F(TaskControlWithTransTest, WithoutTransitionUpdatesLargestFirstAndDrawsItOnTop) {
    Add(1);
    Add(5);
    Add(3);
    EXPECT_EQ(Take(), (Log{"1.init", "5.init", "3.init"}));
    EXPECT_EQ(control.GetTaskIdByIndex(0), 1);  // the list is sorted at the next collect
    EXPECT_EQ(Frame(), (Log{"5.update", "3.update", "1.update", "1.draw", "3.draw", "5.draw"}));
    EXPECT_EQ(control.GetTaskCount(), 3);
    EXPECT_EQ(control.GetTaskIdByIndex(0), 5);
    EXPECT_EQ(control.GetTaskIdByIndex(3), CTaskControlWithTrans::kNoTaskId);
    EXPECT_EQ(control.GetTaskIdByIndex(-1), CTaskControlWithTrans::kNoTaskId);
}

// A transition of n frames begun before the control's update draws the
// effect at 1024 k / n for k = 1 .. n - 1 and ends in the n-th update; a
// 0-frame transition counts as one.
TEST_F(TaskControlWithTransTest, ProgressScheduleIsExact) {
    struct Case {
        int frames;
        std::vector<int> drawn;
    };
    const Case cases[] = {
        {0, {}}, {1, {}}, {-1, {}}, {2, {512}}, {3, {341, 682}}, {4, {256, 512, 768}}, {-4, {256, 512, 768}},
        {7, {146, 292, 438, 585, 731, 877}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        ASSERT_TRUE(control.BeginTransition(0, c.frames));
        std::vector<int> drawn;
        int updates = 0;
        while (control.IsTransition()) {
            control.Update();
            ++updates;
            Take();
            control.Draw();
            for (const std::string& line : Take()) {
                if (line.rfind("effect@", 0) == 0) drawn.push_back(std::stoi(line.substr(7)));
            }
        }
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(updates, std::max(1, std::abs(c.frames)));
    }
}

// A script may ask for a transition of any length: at either end of int it
// runs as the longest, its first frames drawing the start of the effect.
TEST_F(TaskControlWithTransTest, TransitionsOfTheLongestLengthsRunFromTheStart) {
    for (const int frames : {2147483647, -2147483647 - 1}) {
        SCOPED_TRACE(frames);
        ASSERT_TRUE(control.BeginTransition(0, frames));
        for (int i = 0; i < 3; ++i) {
            control.Update();
            Take();
            control.Draw();
            for (const std::string& line : Take()) {
                if (line.rfind("effect@", 0) == 0) {
                    EXPECT_EQ(line, "effect@0");
                }
            }
        }
        EXPECT_TRUE(control.IsTransition());
        control.EndTransition();
    }
}

TEST_F(TaskControlWithTransTest, SceneChangeWithEqualIds) {
    Add(4);
    EXPECT_FALSE(control.CreateNextTask(4, 4, &factory));
    control.RemoveTaskById(4);
    ASSERT_TRUE(control.CreateNextTask(4, 4, &factory));  // the old one leaves, so its id is free
    Take();
    EXPECT_EQ(control.GetTaskCount(), 1);  // the new one; the old one is no longer live
    ASSERT_TRUE(control.BeginTransition(0, 2));
    EXPECT_EQ(Take(), (Log{"effect.create 0"}));
    // Both are updated, the incoming one first; the outgoing one draws in the old picture.
    EXPECT_EQ(Frame(), (Log{"f4.update", "4.update", "4.draw", "f4.draw", "effect@512"}));
    EXPECT_EQ(Frame(), (Log{"f4.update", "4.update", "effect.release", "4.final", "4.delete", "f4.draw"}));
    EXPECT_EQ(Frame(), (Log{"f4.update", "f4.draw"}));
}

TEST_F(TaskControlWithTransTest, WithoutFactoryTheChangeIsACut) {
    CTaskControlWithTrans plain;
    auto* leaving = new RecordingTask("old", &log);
    auto* coming = new RecordingTask("new", &log);
    plain.AddTask(leaving, 1, true);
    plain.AddNextTask(coming, 2, true);
    plain.RemoveTask(leaving);
    Take();
    EXPECT_FALSE(plain.BeginTransition(1, 30));
    EXPECT_FALSE(plain.IsTransition());
    EXPECT_EQ(plain.GetTask(2), coming);
    EXPECT_EQ(plain.GetTask(1), nullptr);
    plain.Update();
    EXPECT_EQ(Take(), (Log{"old.final", "old.delete", "new.update"}));
}

// Sleep and wake-up requests: the counts before, the requests, and what
// the transition makes of them.
TEST_F(TaskControlWithTransTest, SleepRequestsTakeEffectWithTheTransition) {
    struct Case {
        const char* name;
        int sleeps;                 // SleepTaskById calls before
        std::vector<int> requests;  // +1 sleep, -1 wake-up on transition
        bool sleepingDuring;        // IsSleepTask while it runs
        Log begin;                  // calls on the task when it begins
        Log frame;                  // one frame of the transition
        Log end;                    // the last update (and its draw)
        bool sleepingAfter;
    };
    const Case cases[] = {
        {"sleep on transition", 0, {+1}, true, {}, {"9.update", "7.update", "7.draw", "9.draw", "9.draw"},
         {"9.update", "7.update", "effect.release", "7.sleep", "9.draw"}, true},
        {"wake-up on transition", 1, {-1}, false, {"7.wakeup"},
         {"9.update", "7.update", "9.draw", "7.draw", "9.draw"},
         {"9.update", "7.update", "effect.release", "7.draw", "9.draw"}, false},
        {"sleep and wake-up cancel", 0, {+1, -1}, false, {},
         {"9.update", "7.update", "7.draw", "9.draw", "7.draw", "9.draw"},
         {"9.update", "7.update", "effect.release", "7.draw", "9.draw"}, false},
        {"two sleeps, one wake-up", 2, {-1}, true, {}, {"9.update", "9.draw", "9.draw"},
         {"9.update", "effect.release", "9.draw"}, true},
        // A wake-up without a sleep leaves the count at 0: the task stays awake.
        {"unbalanced wake-up", 0, {-1}, false, {},
         {"9.update", "7.update", "7.draw", "9.draw", "7.draw", "9.draw"},
         {"9.update", "7.update", "effect.release", "7.draw", "9.draw"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTaskControlWithTrans trans;
        trans.SetTransFactory(&effects);
        auto* task = new RecordingTask("7", &log);
        trans.AddTask(task, 7, true);
        trans.AddTask(new RecordingTask("9", &log), 9, true);
        for (int i = 0; i < c.sleeps; ++i) trans.SleepTaskById(7);
        for (int delta : c.requests) {
            if (delta > 0) trans.SleepTaskOnTrans(task);
            else trans.WakeupTaskByIdOnTrans(7);
        }
        Take();
        ASSERT_TRUE(trans.BeginTransition(0, 2));
        Log begin = Take();
        std::erase(begin, "effect.create 0");
        EXPECT_EQ(begin, c.begin);
        EXPECT_EQ(trans.IsSleepTask(task), c.sleepingDuring);
        trans.Update();
        trans.Draw();
        Log frame = Take();
        std::erase(frame, "effect@512");
        EXPECT_EQ(frame, c.frame);
        trans.Update();
        trans.Draw();
        EXPECT_EQ(Take(), c.end);
        EXPECT_EQ(trans.IsSleepTask(task), c.sleepingAfter);
        EXPECT_EQ(trans.IsSleepTaskById(7), c.sleepingAfter);
        trans.ReleaseAllTask();
        Take();
    }
}

TEST_F(TaskControlWithTransTest, IdChangeOnTransitionShowsInTheIncomingPicture) {
    auto* low = Add(1);
    Add(5);
    control.ChangeTaskIdOnTrans(1, 9);
    EXPECT_EQ(control.GetTaskId(low), 1);
    ASSERT_TRUE(control.BeginTransition(0, 2));
    // Old picture: 1 under 5; new picture: 5 under 9; the id itself waits.
    EXPECT_EQ(Frame(), (Log{"5.update", "1.update", "1.draw", "5.draw", "5.draw", "1.draw", "effect@512"}));
    EXPECT_EQ(control.GetTaskId(low), 1);
    control.Update();
    EXPECT_EQ(control.GetTaskId(low), 9);
    EXPECT_EQ(Frame(), (Log{"1.update", "5.update", "5.draw", "1.draw"}));
}

TEST_F(TaskControlWithTransTest, ImmediateIdChangeAndDuplicatesCheckNothing) {
    auto* a = Add(1);
    Add(2);
    EXPECT_TRUE(control.ChangeTaskId(1, 2));  // no duplicate check here
    EXPECT_EQ(control.GetTaskId(a), 2);
    EXPECT_TRUE(control.SetTaskId(a, 3));
    EXPECT_EQ(control.GetTask(3), a);
}

TEST_F(TaskControlWithTransTest, RegistrationRefusals) {
    Add(3);
    auto* duplicate = new RecordingTask("dup", &log);
    EXPECT_FALSE(control.AddTask(duplicate, 3, true));
    EXPECT_FALSE(control.AddNextTask(duplicate, 3, true));
    delete duplicate;
    EXPECT_FALSE(control.AddTask(nullptr, 4, true));
    EXPECT_FALSE(control.CreateTask(-1, 4, &factory));  // the factory makes nothing
    EXPECT_FALSE(control.CreateNextTask(3, 3, &factory));
    EXPECT_TRUE(control.CreateNextTask(3, 4, &factory));
    EXPECT_EQ(control.GetTaskCount(), 2);
    EXPECT_EQ(control.GetTaskIdByIndex(1), 4);  // current list first, then next
}

TEST_F(TaskControlWithTransTest, RemovedTwiceIsReleasedOnce) {
    Add(7);
    control.RemoveTaskById(7);
    control.RemoveTaskById(7);
    EXPECT_FALSE(control.IsExistTaskById(7));
    EXPECT_EQ(Frame(), (Log{"7.update", "7.draw"}));  // still running until a transition
    ASSERT_TRUE(control.BeginTransition(0, 1));
    EXPECT_EQ(Frame(), (Log{"7.update", "effect.release", "7.final", "7.delete"}));
    EXPECT_EQ(Frame(), Log{});
}

// A task waiting for the next transition and removed before it was ever
// shown is collected with the next frame, as many times as a scene replaces
// it; what the transition then brings in is the same.
TEST_F(TaskControlWithTransTest, ANextTaskRemovedBeforeItsTransitionIsCollectedAtOnce) {
    Add(5);
    for (int i = 0; i < 3; ++i) {
        Add(7, true);
        control.RemoveTaskById(7);
    }
    Add(7, true);
    Take();
    EXPECT_EQ(Frame(), (Log{"7.final", "7.delete", "7.final", "7.delete", "7.final", "7.delete", "5.update",
                            "5.draw"}));
    EXPECT_TRUE(control.IsExistTaskById(7));
    ASSERT_TRUE(control.BeginTransition(0, 1));
    EXPECT_EQ(Frame(), (Log{"7.update", "5.update", "effect.release", "5.draw", "7.draw"}));
}

// Removing by id reaches the live task under it, not a leaving one.
TEST_F(TaskControlWithTransTest, RemoveByIdPassesOverALeavingTaskOfTheId) {
    auto* leaving = Add(7);
    control.RemoveTask(leaving);
    Add(7);
    EXPECT_TRUE(control.IsExistTaskById(7));
    control.RemoveTaskById(7);
    EXPECT_FALSE(control.IsExistTaskById(7));
}

TEST_F(TaskControlWithTransTest, EraseStopsAtOnceAndCollectsAfterTheNextTransition) {
    auto* task = Add(7);
    control.RemoveTask(task);
    control.EraseTaskById(7);
    EXPECT_EQ(Frame(), Log{});  // neither updated nor drawn, not yet finalized
    ASSERT_TRUE(control.BeginTransition(0, 3));
    EXPECT_EQ(Frame(), (Log{"7.final", "7.delete", "effect@341"}));
}

TEST_F(TaskControlWithTransTest, EraseOfAnUnlistedTaskCollectsAtOnce) {
    Add(7);
    control.EraseTaskById(7);
    EXPECT_EQ(Frame(), (Log{"7.final", "7.delete"}));
}

TEST_F(TaskControlWithTransTest, OutgoingTaskHasNoLiveId) {
    auto* task = Add(7);
    control.RemoveTask(task);
    ASSERT_TRUE(control.BeginTransition(0, 4));
    EXPECT_EQ(control.GetTaskId(task), CTaskControlWithTrans::kNoTaskId);
    EXPECT_FALSE(control.IsExistTask(task));
    EXPECT_TRUE(control.IsEmpty());
}

TEST_F(TaskControlWithTransTest, NewTransitionEndsTheRunningOneFirst) {
    auto* a = Add(1);
    control.SleepTaskOnTrans(a);
    ASSERT_TRUE(control.BeginTransition(0, 10));
    auto* b = Add(2, /*next=*/true);
    Take();
    ASSERT_TRUE(control.BeginTransition(0, 10));
    // The first one's sleep was applied before the second began.
    EXPECT_EQ(Take(), (Log{"effect.release", "1.sleep", "effect.create 0"}));
    EXPECT_TRUE(control.IsSleepTask(a));
    EXPECT_EQ(control.GetTask(2), b);
    // 1 sleeps in the old picture; 2 came from the next list, so only the new one shows it.
    EXPECT_EQ(Frame(), (Log{"2.update", "2.draw", "effect@102"}));
}

TEST_F(TaskControlWithTransTest, TasksMayChangeTheControlWhileItWalks) {
    auto* a = Add(1);
    a->onUpdate = [&] {
        control.AddTask(new RecordingTask("late", &log), 8, true);
        control.EraseTask(a);
    };
    EXPECT_EQ(Frame(), (Log{"1.update", "late.init", "1.final", "1.delete", "late.draw"}));
    EXPECT_EQ(Frame(), (Log{"late.update", "late.draw"}));
}

// A scene script that moves to a menu in its first run draws the save
// thumbnail (the control's snapshot) from inside its task's Initialize: the
// task is kept, in either list.
TEST_F(TaskControlWithTransTest, ASnapshotDrawnWhileATaskInitializesKeepsIt) {
    for (bool next : {false, true}) {
        {
            CTaskControlWithTrans fresh;
            auto* task = new RecordingTask("t", &log);
            task->onInitialize = [&] { fresh.DrawSnapshot(); };
            ASSERT_TRUE(next ? fresh.AddNextTask(task, 1, true) : fresh.AddTask(task, 1, true));
            EXPECT_TRUE(fresh.IsExistTaskById(1)) << next;
            fresh.DrawSnapshot();
            EXPECT_EQ(Take(), (next ? Log{"t.init"} : Log{"t.init", "t.draw"})) << next;
        }
        EXPECT_EQ(Take(), (Log{"t.final", "t.delete"})) << next;
    }
}

TEST_F(TaskControlWithTransTest, ReleaseAllFinalizesEverythingAtOnce) {
    auto* a = Add(1);
    Add(2, true);
    control.RemoveTask(a);
    ASSERT_TRUE(control.BeginTransition(0, 5));
    Add(3, true);
    control.SleepTaskByIdOnTrans(3);
    Take();
    control.ReleaseAllTask();
    EXPECT_EQ(Take(), (Log{"effect.release", "1.final", "1.delete", "2.final", "2.delete", "3.final", "3.delete"}));
    EXPECT_FALSE(control.IsTransition());
    EXPECT_TRUE(control.IsEmpty());
    EXPECT_EQ(Frame(), Log{});
}

TEST_F(TaskControlWithTransTest, PauseHideAndRestore) {
    Add(1);
    Add(2);
    control.PauseTaskById(1, true);
    control.HideTaskById(2, true);
    EXPECT_TRUE(control.IsPauseTaskById(1));
    EXPECT_TRUE(control.IsHideTaskById(2));
    EXPECT_FALSE(control.IsHideTaskById(99));
    EXPECT_EQ(Frame(), (Log{"2.update", "1.draw"}));
    control.PauseAllTask(false);
    control.HideAllTask(false);
    EXPECT_EQ(Frame(), (Log{"2.update", "1.update", "1.draw", "2.draw"}));
    control.SleepAllTask();
    EXPECT_EQ(Take(), (Log{"2.sleep", "1.sleep"}));
    control.Restore();  // whatever the state
    EXPECT_EQ(Take(), (Log{"1.restore", "2.restore"}));
    EXPECT_EQ(Frame(), Log{});
    control.WakeupAllTask();
    control.WakeupAllTask();  // a second wake-up does nothing
    EXPECT_EQ(Take(), (Log{"2.wakeup", "1.wakeup"}));
}

TEST_F(TaskControlWithTransTest, AnOwnedFlagDecidesTheRelease) {
    RecordingTask kept("kept", &log);
    control.AddTask(&kept, 1, false);
    control.CreateTask(5, 2, &factory);
    Take();
    control.EraseAllTask();
    control.Update();
    EXPECT_EQ(Take(), (Log{"kept.final", "f5.final", "released", "f5.delete"}));
}


// Every task the control holds is visited once, whatever its list: current,
// next, leaving and outgoing ones; finalized ones no more.
TEST_F(TaskControlWithTransTest, ForEachTaskVisitsEveryHeldTaskOnce) {
    const auto visited = [&] {
        std::vector<ITask*> tasks;
        control.ForEachTask([&](ITask* task) { tasks.push_back(task); });
        return tasks;
    };
    RecordingTask* current = Add(1);
    RecordingTask* leaving = Add(2);
    RecordingTask* next = Add(3, true);
    control.RemoveTask(leaving);
    control.RemoveTask(leaving);  // twice in the remove list, still one task
    EXPECT_EQ(visited(), (std::vector<ITask*>{current, leaving, next}));
    ASSERT_TRUE(control.BeginTransition(0, 4));
    control.Update();
    ASSERT_TRUE(control.IsTransition());
    EXPECT_EQ(visited().size(), 3u) << "the outgoing task is held until the transition ends";
    while (control.IsTransition()) control.Update();
    control.Update();
    EXPECT_EQ(visited(), (std::vector<ITask*>{current, next}));
}

}  // namespace
