/*
 * Drives a scene control frame by frame and compares the calls its scenes and effects receive with
 * an expected log. The recording factories write to one shared log, so the order between scenes
 * and effects is checked as well as the calls themselves. A test queues a scene request, follows
 * it with SetTransition, and runs Update and Draw until the transition ends. Without that second
 * request the old scene keeps running. Scene ids appear in the log as names, so scene 3 is "f3".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tasks/SceneTaskControl.h"
#include "tests/engine/tasks/RecordingTask.h"

using DuruZudo::CSceneTaskControl;
using DuruZudo::SceneStackInfo;
using gloam::testing::Factory;
using gloam::testing::LoggingEffects;

namespace {

using Log = std::vector<std::string>;

class SceneTaskControlTest : public ::testing::Test {
protected:
    // Both factories must be set before the first Update, which already creates a scene and an
    // effect.
    void SetUp() override {
        scenes.SetTaskFactory(&factory);
        scenes.SetTransFactory(&effects);
    }
    // Empties the log in place: the factories, tasks and effects hold its address, so the object
    // itself has to stay.
    Log Take() { return std::exchange(log, {}); }
    // Frames until the transition is over; the log of them all.
    Log Settle() {
        // Lines logged before the call are dropped, so the result covers these frames only. The
        // loop body runs at least once: with no transition pending, the result is exactly one
        // frame.
        Take();
        do {
            scenes.Update();
            scenes.Draw();
        } while (scenes.IsTransition());
        return Take();
    }
    // Starts at scene `id` with a cut.
    void Start(int id) {
        scenes.ChangeScene(id);
        scenes.SetTransition(0, 1);
        Settle();
    }
    // Front entry first, which is the scene the next return goes to.
    std::vector<std::pair<int, bool>> Stack() const {
        std::vector<std::pair<int, bool>> out;
        for (const SceneStackInfo& entry : scenes.GetSceneStack()) out.emplace_back(entry.id, entry.asleep);
        return out;
    }
    bool Contains(const Log& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Declared first because the members below keep pointers to it. Destruction runs in reverse,
    // so the scene control goes while the factories and the log still exist.
    Log log;
    Factory factory{&log};
    LoggingEffects effects{&log};
    CSceneTaskControl scenes;
};

TEST_F(SceneTaskControlTest, ChangeWithTransition) {
    Start(2);
    scenes.ChangeScene(3);
    EXPECT_FALSE(scenes.IsTransition());
    EXPECT_TRUE(scenes.SetTransition(1, 30));
    EXPECT_TRUE(scenes.IsTransition());  // asked for, not begun yet
    EXPECT_EQ(scenes.GetSceneId(), 2);
    Take();
    scenes.Update();
    EXPECT_EQ(scenes.GetSceneId(), 3);
    // The new scene is initialised before the effect is created, and updates ahead of the old one.
    // Drawing goes the other way round: old scene, new scene, then effect.
    EXPECT_EQ(Take(), (Log{"f3.init", "effect.create 1", "f3.update", "f2.update"}));
    scenes.Draw();
    EXPECT_EQ(Take(), (Log{"f2.draw", "f3.draw", "effect@34"}));
    // Starts at 1 because the Update that began the transition counts as one of its 30 frames.
    int updates = 1;
    while (scenes.IsTransition()) {
        scenes.Update();
        ++updates;
    }
    EXPECT_EQ(updates, 30);
    // The 30th update ends it and collects the old scene.
    const Log rest = Take();
    EXPECT_EQ(Log(rest.end() - 4, rest.end()), (Log{"effect.release", "f2.final", "released", "f2.delete"}));
    scenes.Update();
    EXPECT_EQ(Take(), (Log{"f3.update"}));
}

TEST_F(SceneTaskControlTest, ChangeWithoutTransitionWaitsForOne) {
    Start(2);
    scenes.ChangeScene(3);
    Take();
    scenes.Update();
    scenes.Draw();
    // The new scene is made but not run; the old one runs on.
    EXPECT_EQ(Take(), (Log{"f3.init", "f2.update", "f2.draw"}));
    // The id already names the new scene, although only the old one is being updated and drawn.
    EXPECT_EQ(scenes.GetSceneId(), 3);
    scenes.SetTransition(0, 1);
    const Log log = Settle();
    EXPECT_TRUE(Contains(log, "f3.update"));
    EXPECT_TRUE(Contains(log, "f2.final"));
}

TEST_F(SceneTaskControlTest, PushKeepsTheSceneAsleepUntilReturn) {
    Start(4);
    // Kept to check after the return that the same task object came back instead of a new one.
    auto* four = scenes.GetTaskControl()->GetTask(4);
    scenes.PushScene(9);
    scenes.SetTransition(1, 3);
    Log pushed = Settle();
    EXPECT_TRUE(Contains(pushed, "f4.sleep"));
    EXPECT_EQ(Stack(), (std::vector<std::pair<int, bool>>{{4, true}}));
    // This second Settle finds no transition, so it logs a single frame.
    EXPECT_EQ(Settle(), (Log{"f9.update", "f9.draw"}));  // 4 is asleep
    scenes.ReturnScene();
    scenes.SetTransition(1, 3);
    Take();
    scenes.Update();
    const Log begin = Take();
    // 4 wakes when the return transition begins; 9 leaves after it.
    EXPECT_EQ(begin, (Log{"f4.wakeup", "effect.create 1", "f9.update", "f4.update"}));
    const Log rest = Settle();
    EXPECT_TRUE(Contains(rest, "f9.final"));
    EXPECT_EQ(scenes.GetTaskControl()->GetTask(4), four);
    EXPECT_EQ(scenes.GetSceneId(), 4);
    EXPECT_TRUE(scenes.GetSceneStack().empty());
}

TEST_F(SceneTaskControlTest, CallDestroysTheSceneAndMakesItAgainOnReturn) {
    Start(4);
    scenes.CallScene(9);
    scenes.SetTransition(0, 2);
    EXPECT_TRUE(Contains(Settle(), "f4.final"));
    // The entry is not asleep because the scene was finalised; its id is what remains, and the
    // return creates the scene again from it.
    EXPECT_EQ(Stack(), (std::vector<std::pair<int, bool>>{{4, false}}));
    scenes.ReturnScene();
    scenes.SetTransition(0, 2);
    const Log back = Settle();
    EXPECT_TRUE(Contains(back, "f4.init"));
    EXPECT_TRUE(Contains(back, "f9.final"));
    EXPECT_EQ(scenes.GetSceneId(), 4);
}

TEST_F(SceneTaskControlTest, CallSceneListRunsTheFirstAndStacksTheRest) {
    Start(2);
    const int ids[] = {5, 6, 7};
    scenes.CallSceneList(3, ids);
    scenes.SetTransition(0, 1);
    Settle();
    EXPECT_EQ(scenes.GetSceneId(), 5);
    // Scene 5 runs at once, 6 and 7 wait in list order, and the calling scene 2 lies behind them.
    // Three returns therefore lead to 6, 7 and 2.
    EXPECT_EQ(Stack(), (std::vector<std::pair<int, bool>>{{6, false}, {7, false}, {2, false}}));
    for (int expected : {6, 7, 2}) {
        scenes.ReturnScene();
        scenes.SetTransition(0, 1);
        Settle();
        EXPECT_EQ(scenes.GetSceneId(), expected);
    }
}

TEST_F(SceneTaskControlTest, ReturnWithEmptyStackLeavesNoScene) {
    Start(2);
    scenes.ReturnScene();
    // With nothing to return to, the transition still runs and takes scene 2 away.
    scenes.SetTransition(0, 1);
    EXPECT_TRUE(Contains(Settle(), "f2.final"));
    EXPECT_TRUE(scenes.IsEmpty());
}

TEST_F(SceneTaskControlTest, ClearSceneStackReleasesTheSleepingScenes) {
    Start(1);
    for (int id : {2, 3}) {
        scenes.PushScene(id);
        scenes.SetTransition(0, 1);
        Settle();
    }
    scenes.ClearSceneStack();
    // The stack is empty at once, but the sleeping tasks are finalised in the next Update, before
    // scene 3 updates, with the one pushed first leaving first.
    EXPECT_TRUE(scenes.GetSceneStack().empty());
    const Log log = Settle();
    EXPECT_EQ(log, (Log{"f1.final", "released", "f1.delete", "f2.final", "released", "f2.delete", "f3.update",
                        "f3.draw"}));
    EXPECT_EQ(scenes.GetSceneId(), 3);
}

TEST_F(SceneTaskControlTest, ClearCommandDropsQueuedRequests) {
    Start(1);
    scenes.ChangeScene(2);
    scenes.SetTransition(0, 4);
    // The change and its transition count as separate commands.
    EXPECT_EQ(scenes.GetCommandCount(), 2u);
    scenes.ClearCommand();
    EXPECT_EQ(Settle(), (Log{"f1.update", "f1.draw"}));
    EXPECT_EQ(scenes.GetSceneId(), 1);
}

TEST_F(SceneTaskControlTest, RequestsFromASceneApplyInTheNextFrame) {
    Start(1);
    scenes.Update();
    auto* one = static_cast<gloam::testing::RecordingTask*>(scenes.GetTaskControl()->GetTask(1));
    // The hook runs inside the control's own Update. Its requests wait for the following one, so
    // this frame logs no "f2.init".
    one->onUpdate = [&] {
        scenes.ChangeScene(2);
        scenes.SetTransition(0, 1);
        one->onUpdate = nullptr;
    };
    Take();
    scenes.Update();
    EXPECT_EQ(Take(), (Log{"f1.update"}));
    EXPECT_TRUE(scenes.IsTransition());
    scenes.Update();
    EXPECT_EQ(scenes.GetSceneId(), 2);
}

TEST_F(SceneTaskControlTest, ClearAndEndTransitionCommands) {
    Start(1);
    scenes.PushScene(2);
    // The 50 frames never run: push, transition and end are all handled in one Update, yet the
    // effect is still created and released.
    scenes.SetTransition(0, 50);
    DuruZudo::SceneCommand end;
    end.kind = DuruZudo::SceneCommand::EndTransition;
    scenes.QueueCommand(end);
    Take();
    scenes.Update();
    // The transition began and ended in the same update: 1 sleeps at once.
    EXPECT_EQ(Take(), (Log{"f2.init", "effect.create 0", "effect.release", "f1.sleep", "f2.update"}));
    EXPECT_FALSE(scenes.IsTransition());
    DuruZudo::SceneCommand clear;
    clear.kind = DuruZudo::SceneCommand::Clear;
    scenes.QueueCommand(clear);
    scenes.SetTransition(0, 1);
    const Log cleared = Settle();
    EXPECT_TRUE(Contains(cleared, "f2.final"));
    EXPECT_TRUE(scenes.IsEmpty());
    EXPECT_TRUE(scenes.GetSceneStack().empty());
    // The sleeping scene leaves with everything else.
    EXPECT_TRUE(Contains(cleared, "f1.final"));
}

TEST_F(SceneTaskControlTest, AFactoryWithoutTheSceneLeavesAnIdWithoutScene) {
    Start(1);
    scenes.ChangeScene(-5);  // the factory makes nothing for negative ids
    scenes.SetTransition(0, 1);
    Settle();
    EXPECT_EQ(scenes.GetSceneId(), -5);
    // The control counts as occupied because it holds an id, even though its task list is empty.
    EXPECT_FALSE(scenes.IsEmpty());
    EXPECT_TRUE(scenes.GetTaskControl()->IsEmpty());
}

}  // namespace
