/*
 * These tests pin down how a control orders, walks and releases its tasks, by comparing logs of
 * the calls each task receives. RecordingTask writes lines such as "5.update" into one shared log,
 * and a test empties that log before the step it wants to judge. The expected lists therefore
 * check the order of calls as well as their presence. Several tests hook a callback into a task,
 * so that the control is changed from inside its own update or removal.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/tasks/TaskControl.h"
#include "tests/engine/tasks/RecordingTask.h"

using DuruZudo::CTaskControl;
using DuruZudo::ITask;
using DuruZudo::ITaskFactory;

namespace {

using gloam::testing::Factory;
using gloam::testing::RecordingTask;

class TaskControlTest : public ::testing::Test {
protected:
    // The id doubles as the task's log name, and that name stays when the id is changed later.
    // With owned left true the control deletes the task, so a test must not use the pointer after
    // its removal.
    RecordingTask* Add(int id, bool owned = true) {
        auto* task = new RecordingTask(std::to_string(id), &log);
        EXPECT_TRUE(control.AddTask(task, id, owned));
        return task;
    }
    // The log since the last call.
    std::vector<std::string> Take() { return std::exchange(log, {}); }

    // Declared before the control so that it is destroyed after it: the control's destructor
    // finalizes the remaining tasks, and they still write here.
    std::vector<std::string> log;
    CTaskControl control;
};

using Log = std::vector<std::string>;

TEST_F(TaskControlTest, UpdatesLargestIdFirstAndDrawsItLast) {
    Add(1);
    Add(5);
    Add(3);
    EXPECT_EQ(Take(), (Log{"1.init", "5.init", "3.init"}));
    control.Update();
    EXPECT_EQ(Take(), (Log{"5.update", "3.update", "1.update"}));
    control.Draw();
    EXPECT_EQ(Take(), (Log{"1.draw", "3.draw", "5.draw"}));

    // Indexes follow the update order, so 0 is the largest id; an index outside 0 to 2 gives
    // kNoTaskId.
    EXPECT_EQ(control.GetTaskIdByIndex(0), 5);
    EXPECT_EQ(control.GetTaskIdByIndex(2), 1);
    EXPECT_EQ(control.GetTaskIdByIndex(3), CTaskControl::kNoTaskId);
    EXPECT_EQ(control.GetTaskIdByIndex(-1), CTaskControl::kNoTaskId);
    EXPECT_EQ(CTaskControl::kNoTaskId, static_cast<int>(0x80000000u));

    // Renumbering moves a task in the order; a taken or own id is refused.
    EXPECT_FALSE(control.ChangeTaskId(5, 5));
    EXPECT_FALSE(control.ChangeTaskId(5, 3));
    EXPECT_FALSE(control.ChangeTaskId(7, 8));
    // The order is now 9, 5, 3, and the task with id 9 still logs as "1".
    EXPECT_TRUE(control.ChangeTaskId(1, 9));
    control.Update();
    EXPECT_EQ(Take(), (Log{"1.update", "5.update", "3.update"}));
}

TEST_F(TaskControlTest, EqualIdsAreRefusedAndSortIsStable) {
    Add(2);
    auto* dup = new RecordingTask("x", &log);
    EXPECT_FALSE(control.AddTask(dup, 2, true));
    // A refused task stays with the caller, even though owned was true.
    delete dup;
    EXPECT_FALSE(control.AddTask(nullptr, 4, true));
    Factory factory(&log);
    EXPECT_FALSE(control.CreateTask(1, 2, &factory));
    EXPECT_FALSE(control.CreateTask(-1, 4, &factory));  // factory knows no such id
    EXPECT_TRUE(control.CreateTask(7, 4, &factory));
    EXPECT_EQ(control.GetTaskCount(), 2);
    Take();
    control.RemoveTaskById(4);
    // For a task made by a factory, the factory's release comes between the finalize and the
    // delete.
    EXPECT_EQ(Take(), (Log{"f7.final", "released", "f7.delete"}));
}

TEST_F(TaskControlTest, SelfRemovalDuringUpdateFinalizesAtOnceAndReleasesAfterTheWalk) {
    Add(1);
    RecordingTask* middle = Add(2);
    Add(3);
    middle->onUpdate = [&] { control.RemoveTask(middle); };
    Take();
    control.Update();
    // The removed task is finalized inside its own update, but deleted only after task 1 has had
    // its turn, because the walk is still running through it.
    EXPECT_EQ(Take(), (Log{"3.update", "2.update", "2.final", "1.update", "2.delete"}));
    EXPECT_FALSE(control.IsExistTaskById(2));
    EXPECT_EQ(control.GetTaskCount(), 2);
}

TEST_F(TaskControlTest, TaskAddedDuringUpdateWaitsForTheNextFrame) {
    RecordingTask* adder = Add(1);
    adder->onUpdate = [&] {
        adder->onUpdate = nullptr;
        Add(10);
        // The id is taken at once, though the task is still pending.
        auto* again = new RecordingTask("again", &log);
        EXPECT_FALSE(control.AddTask(again, 10, true));
        delete again;
        EXPECT_TRUE(control.IsExistTaskById(10));
        // A pending task is listed behind the walked ones, so 10 sits at index 1 despite being
        // larger than 1; the next Update puts it first.
        EXPECT_EQ(control.GetTaskIdByIndex(1), 10);
    };
    Take();
    control.Update();
    EXPECT_EQ(Take(), (Log{"1.update", "10.init", "again.delete"}));
    control.Update();
    EXPECT_EQ(Take(), (Log{"10.update", "1.update"}));
}

TEST_F(TaskControlTest, RemoveAllDuringWalkKeepsTasksAddedInThatWalk) {
    RecordingTask* first = Add(5);
    Add(3);
    first->onUpdate = [&] {
        first->onUpdate = nullptr;
        Add(8);
        control.RemoveAllTask();
    };
    Take();
    control.Update();
    // Task 3 is finalized before its turn and so never logs an update. Task 8 was still pending
    // when everything was removed, which is why it survives as the only task.
    EXPECT_EQ(Take(), (Log{"5.update", "8.init", "5.final", "3.final", "5.delete", "3.delete"}));
    EXPECT_EQ(control.GetTaskCount(), 1);
    EXPECT_TRUE(control.IsExistTaskById(8));
}

TEST_F(TaskControlTest, SleepRequestsNest) {
    RecordingTask* task = Add(4);
    Take();
    EXPECT_TRUE(control.SleepTaskById(4));
    EXPECT_TRUE(control.SleepTaskById(4));
    // Two sleeps and one wake-up leave one request open, so the task stays asleep; only the
    // wake-up that closes the last one is logged.
    EXPECT_TRUE(control.WakeupTaskById(4));
    EXPECT_TRUE(control.IsSleepTask(task));
    control.Update();
    control.Draw();
    EXPECT_EQ(Take(), (Log{"4.sleep"}));
    EXPECT_TRUE(control.WakeupTaskById(4));
    EXPECT_FALSE(control.WakeupTaskById(4));
    EXPECT_EQ(Take(), (Log{"4.wakeup"}));

    RecordingTask stranger("s", &log);
    EXPECT_FALSE(control.SleepTask(&stranger));
    EXPECT_FALSE(control.IsSleepTask(&stranger));
    // An unregistered task gives 0 here, not kNoTaskId.
    EXPECT_EQ(control.GetTaskId(&stranger), 0);
    EXPECT_TRUE(Take().empty());

    // The control's own Sleep and Wakeup reach every task once.
    control.Sleep();
    control.Sleep();
    // One Wakeup against two Sleeps leaves a request open, so no "4.wakeup" appears.
    control.Wakeup();
    EXPECT_EQ(Take(), (Log{"4.sleep"}));
}

TEST_F(TaskControlTest, PauseHideAndRestoreFlags) {
    Add(1);
    Add(2);
    Take();
    EXPECT_TRUE(control.PauseTaskById(2, true));
    EXPECT_TRUE(control.HideTaskById(1, true));
    EXPECT_FALSE(control.PauseTaskById(9, true));
    control.Update();
    control.Draw();
    // Pausing stops only the update and hiding only the draw: paused 2 is still drawn and hidden 1
    // still updated.
    EXPECT_EQ(Take(), (Log{"1.update", "2.draw"}));
    control.SleepTaskById(1);
    control.Restore();  // whatever the task's state
    EXPECT_EQ(Take(), (Log{"1.sleep", "2.restore", "1.restore"}));
    control.PauseAllTask(false);
    control.HideAllTask(true);
    EXPECT_FALSE(control.IsPauseTaskById(2));
    EXPECT_TRUE(control.IsHideTaskById(2));
}

TEST_F(TaskControlTest, NotOwnedAndDetachedTasksAreFinalizedButNotDeleted) {
    RecordingTask kept("kept", &log);
    // This task lives on the stack, so it must be registered as not owned or the control would
    // delete it.
    EXPECT_TRUE(control.AddTask(&kept, 1, false));
    RecordingTask* detached = Add(2);
    // Detaching gives up ownership only; the task stays registered until it is removed, and the
    // test deletes it afterwards.
    EXPECT_TRUE(control.DetachTask(detached));
    EXPECT_FALSE(control.IsOwnedTaskById(2));
    Take();
    control.RemoveTask(&kept);
    control.RemoveTaskById(2);
    EXPECT_EQ(Take(), (Log{"kept.final", "2.final"}));
    EXPECT_TRUE(control.IsEmpty());
    delete detached;
    Take();
}

TEST_F(TaskControlTest, DestructorFinalizesAndReleasesEverything) {
    {
        // Must outlive the control below, whose destructor hands the created task back to it.
        Factory factory(&log);
        CTaskControl local;
        local.CreateTask(3, 30, &factory);
        local.AddTask(new RecordingTask("plain", &log), 10, true);
        Take();
    }
    // The destructor goes from the largest id down, finishing task 30 completely before it
    // finalizes task 10.
    EXPECT_EQ(Take(), (Log{"f3.final", "released", "f3.delete", "plain.final", "plain.delete"}));
}

TEST_F(TaskControlTest, FinalizeThatAddsATaskDoesNotDisturbTheRemoval) {
    RecordingTask* task = Add(1);
    task->onFinalize = [&] { Add(2); };
    Take();
    control.RemoveTaskById(1);
    // Task 2 is added and initialized while task 1 is halfway through its removal; task 1 is still
    // deleted, and the newcomer stays registered for the next Update.
    EXPECT_EQ(Take(), (Log{"1.final", "2.init", "1.delete"}));
    control.Update();
    EXPECT_EQ(Take(), (Log{"2.update"}));
}

}  // namespace
