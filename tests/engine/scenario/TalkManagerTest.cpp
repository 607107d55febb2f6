// The talk manager with its real managers: waits and their scaling, the
// message speed and the auto wait, the skip rules, the five input stages,
// the end of a scenario and what a save records.
#include "engine/scenario/TalkManager.h"

#include <gtest/gtest.h>

#include <functional>

#include "TalkStage.h"
#include "platform/os/ShiftJis.h"

namespace {

using DuruZudo::CTalkManager;
using DuruZudo::CTalkTranslatorFactory;
using DuruZudo::TalkManagerData;

class TalkManagerTest : public talktest::TalkStageTest {
protected:
    // A Wait followed by a comment of serial 3: the frames after the Wait's
    // frame until the comment runs.
    int FramesHeld() {
        talk->Update();  // runs the Wait
        for (int frame = 1; frame <= 1000; ++frame) {
            talk->Update();
            if (Passed(3)) return frame;
        }
        ADD_FAILURE() << "the wait never ended";
        return -1;
    }
    // The frames a text of 20 characters takes to stand whole at a message
    // speed (at most 300).
    int RevealFrames(int speed) {
        config->SetMessageSpeed(speed);
        config->NotifyUpdate();
        talk->Reset();
        EXPECT_TRUE(Play("start\n5 s1=\"あいうえおかきくけこあいうえおかきくけこ\"\n"));
        Frames(1);
        int frames = 0;
        auto* message = talk->GetMessageManager();
        while (frames < 300 && (message->IsMessageRevealing() || !message->GetMsgTask().IsShow())) {
            Frames(1);
            ++frames;
        }
        return frames;
    }
    // Two messages read at once (message speed 100): the second stands on
    // screen, the first before it in the backlog.
    void ReadTheSecondOfTwo() {
        config->SetMessageSpeed(100);
        config->NotifyUpdate();
        ASSERT_TRUE(Play("start\n3\n5 s1=\"一\"\n5 s1=\"二\"\n0\n"));
        Frames(1);
        UntilMessageShown();
        Click(true);
        Frames(30);
        UntilMessageShown();
    }
};

TEST_F(TalkManagerTest, WaitLengthFollowsTheWaitSpeedAndTheWaitSwitch) {
    const struct {
        int waitSpeed;
        bool waitsOn;
        bool skipMode;
        const char* wait;
        int frames;  // until the next command runs (at least one)
    } cases[] = {
        {100, true, false, "2 p0=1000", 62},
        {0, true, false, "2 p0=1000", 124},           // twice as long
        {200, true, false, "2 p0=1000", 1},           // no wait at all
        {150, true, false, "2 p0=1000", 31},          // 62 x 0.5
        {0, true, false, "2 p0=1000 p1=1", 62},       // fixed: not scaled
        {100, false, false, "2 p0=1000", 1},          // the wait switch off cancels
        {100, false, false, "2 p0=1000 p1=1", 62},    // but not a fixed wait
        {100, true, false, "2 p0=0", 2},              // a Wait of 0 ms still waits 2 frames
        {100, true, true, "2 p0=1000 p1=1", 1},       // skipping cancels even fixed waits
        {100, true, false, "2 p0=500", 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        config->SetWaitSpeed(c.waitSpeed);
        config->SetWaitEnabled(c.waitsOn);
        talk->SetSkipMode(c.skipMode);
        ASSERT_TRUE(Play(std::string("start\n") + c.wait + "\n0\n"));
        EXPECT_EQ(FramesHeld(), c.frames);
        config->GetReadChecker()->Clear();
    }
}

TEST_F(TalkManagerTest, HoldingWaitEndsOnlyByItsClick) {
    ASSERT_TRUE(Play("start\n2 p0=100 p2=1 p3=1\n0\n"));
    Frames(30);
    EXPECT_TRUE(talk->IsWaiting()) << "held after its frames ran out";
    EXPECT_FALSE(Passed(3));
    EXPECT_FALSE(Click(false, true)) << "a right click does not end it";
    EXPECT_TRUE(talk->IsWaiting());
    EXPECT_TRUE(Click(true));
    EXPECT_FALSE(talk->IsWaiting());
    EXPECT_TRUE(Passed(3));
}

TEST_F(TalkManagerTest, MessageSpeedSetsRevealWaitAndShowMotion) {
    const struct {
        int speed;
        int wait, motion, motionFrames;
    } cases[] = {
        {100, 0, 0, 0}, {50, 1, 1, 10}, {0, 11, 1, 10}, {25, 6, 1, 10},
        {51, 1, 1, 0},  {60, 1, 1, 5},  {75, 1, 1, 12}, {99, 1, 1, 22},
        // A script may write any speed: beyond 0..100 the nearer end holds.
        {-2147483647 - 1, 11, 1, 10}, {-1, 11, 1, 10}, {101, 0, 0, 0}, {2147483647, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        config->SetMessageSpeed(c.speed);
        config->NotifyUpdate();
        const auto data = talk->GetMessageManager()->GetData();
        EXPECT_EQ(data.showWait, c.wait);
        EXPECT_EQ(data.showMotionKind, c.motion);
        EXPECT_EQ(data.showMotionFrames, c.motionFrames);
    }
}

TEST_F(TalkManagerTest, FasterMessageSpeedsRevealInFewerFrames) {
    // 20 characters: one a frame at 50, and with the catch-up updates of
    // (speed - 50) / 5 more a frame above it; at 100 the text stands at once.
    int previous = 1000;
    for (int speed : {50, 60, 80, 100}) {
        SCOPED_TRACE(speed);
        const int frames = RevealFrames(speed);
        EXPECT_LT(frames, previous);
        if (speed == 100) {
            EXPECT_LE(frames, 1) << "shown whole at once";
        }
        previous = frames;
    }
}

// The speed is a setting a script may write any number into: beyond its
// range 0..100 it acts as the nearer end (above 100 the text stands at once,
// with no catch-up updates at all).
TEST_F(TalkManagerTest, MessageSpeedsBeyondTheRangeActAsItsEnds) {
    const int fastest = RevealFrames(100), slowest = RevealFrames(0);
    for (const int speed : {101, 2147483647}) EXPECT_EQ(RevealFrames(speed), fastest) << speed;
    for (const int speed : {-1, -2147483647 - 1}) EXPECT_EQ(RevealFrames(speed), slowest) << speed;
}

TEST_F(TalkManagerTest, AutoWaitFollowsTheFormula) {
    const struct {
        int autoSpeed;
        const char* text;  // Shift-JIS bytes count
        int wait;
    } cases[] = {
        {100, "0123456789012345678901234567890x", 0},
        {50, "0123456789012345678901234567890x", 125},  // (100 - 50) x 32 / 16 + 25
        {0, "0123456789012345", 125},
        {90, "", 25},
        {70, "ab", 28},  // 30 x 2 / 16 = 3 (truncated) + 25
        {50, "あいう", 43},  // six bytes: 50 x 6 / 16 = 18 + 25
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        config->SetAutoSpeed(c.autoSpeed);
        talk->Reset();
        ASSERT_TRUE(Play(std::string("start\n5 s1=\"") + c.text + "\"\n"));
        talk->Update();
        EXPECT_EQ(talk->GetAutoWait(), c.wait);
    }
}

TEST_F(TalkManagerTest, AutoModeDismissesAfterTheWait) {
    config->SetAutoSpeed(90);
    config->SetMessageSpeed(100);
    talk->SetAutoMode(true);
    ASSERT_TRUE(Play("start\n5 s1=\"ab\"\n0\n"));  // auto wait 10 x 2 / 16 + 25 = 26
    int frames = 0;
    while (frames < 200 && !Passed(3)) {
        Frames(1);
        ++frames;
    }
    EXPECT_TRUE(Passed(3)) << "auto mode moved on";
    EXPECT_GE(frames, 26);
    EXPECT_LE(frames, 40);
}

TEST_F(TalkManagerTest, SkipRules) {
    const struct {
        const char* what;
        bool readOnly;
        bool nextRead;
        bool skipMode;
        bool control;
        int rightClick;
        bool cancel;
        bool hold;
        bool skipping;
    } cases[] = {
        {"nothing", false, false, false, false, 0, false, false, false},
        {"skip mode", false, false, true, false, 0, false, false, true},
        {"control held", false, false, false, true, 0, false, false, true},
        {"cancel held, right click skips", false, false, false, false, 2, true, false, true},
        {"cancel held, right click hides", false, false, false, false, 0, true, false, false},
        {"read only, next unread", true, false, true, false, 0, false, false, false},
        {"read only, next read", true, true, true, false, 0, false, false, true},
        {"read only, control, next unread", true, false, false, true, 0, false, false, false},
        {"held this frame", false, false, true, false, 0, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        config->GetReadChecker()->Clear();
        talk->Reset();
        ASSERT_TRUE(Play("start\n2 p0=1000\n0\n0\n"));
        talk->Update();  // the Wait: the current command is now 3, its next 4
        if (c.nextRead) config->GetReadChecker()->MarkRead("scr\\T0010.txt", 4, true);
        config->SetSkipReadOnly(c.readOnly);
        config->SetRightClickMode(c.rightClick);
        talk->SetSkipMode(c.skipMode);
        keys.held.clear();
        if (c.control) keys.held.insert(kKeyControl);
        if (c.cancel) keys.held.insert(kKeyCancel);
        if (c.hold) talk->HoldThisFrame();
        EXPECT_EQ(talk->IsSkipping(), c.skipping);
        talk->Update();  // the hold lasts one frame
    }
}

TEST_F(TalkManagerTest, ReadOnlySkipNeedsAScenario) {
    config->SetSkipReadOnly(true);
    talk->SetSkipMode(true);
    EXPECT_FALSE(talk->IsSkipping()) << "no scenario name";
}

TEST_F(TalkManagerTest, ClickDuringRevealCompletesThenDismisses) {
    config->SetMessageSpeed(0);
    config->NotifyUpdate();
    ASSERT_TRUE(Play("start\n3\n5 s1=\"あいうえおかきくけこ\"\n0\n"));
    Frames(1);
    for (int i = 0; i < 40 && !talk->GetMessageManager()->IsMessageRevealing(); ++i) Frames(1);
    ASSERT_TRUE(talk->GetMessageManager()->IsMessageRevealing());
    EXPECT_TRUE(Click(true));
    EXPECT_FALSE(talk->GetMessageManager()->IsMessageRevealing());
    EXPECT_TRUE(talk->GetMessageManager()->IsMessageActive());
    EXPECT_FALSE(Passed(4));
    EXPECT_TRUE(Click(true));
    Frames(60);
    EXPECT_TRUE(Passed(4)) << "the message went and the next command ran";
}

TEST_F(TalkManagerTest, RightClickStages) {
    config->SetMessageSpeed(100);
    config->NotifyUpdate();
    ASSERT_TRUE(Play("start\n3\n5 s1=\"あ\"\n0\n"));
    Frames(1);
    UntilMessageShown();
    auto* message = talk->GetMessageManager();

    // Skip mode on: a right click only turns it off.
    talk->SetSkipMode(true);
    talk->HoldThisFrame();  // keep this frame from skipping the message
    EXPECT_TRUE(talk->HandleInput(400, 300, false, true));
    EXPECT_FALSE(talk->IsSkipMode());
    EXPECT_TRUE(talk->IsMsgLayerShown());
    EXPECT_TRUE(message->IsMessageActive());

    // Right-click action 0 hides the layer; the input is not used.
    config->SetRightClickMode(0);
    EXPECT_FALSE(talk->HandleInput(400, 300, false, true));
    EXPECT_FALSE(talk->IsMsgLayerShown());
    Frames(5);
    EXPECT_FALSE(Passed(4)) << "nothing runs while the layer is hidden";
    // The next click of either button shows it again without advancing.
    EXPECT_TRUE(talk->HandleInput(400, 300, true, false));
    EXPECT_TRUE(talk->IsMsgLayerShown());
    EXPECT_TRUE(message->IsMessageActive());

    // Another right-click action leaves the layer.
    config->SetRightClickMode(1);
    talk->HandleInput(400, 300, false, true);
    EXPECT_TRUE(talk->IsMsgLayerShown());
}

TEST_F(TalkManagerTest, BacklogPagesWithKeysAndWheelAndClosesOnClick) {
    config->SetMessageSpeed(100);
    config->NotifyUpdate();
    ASSERT_TRUE(Play("start\n3\n5 s1=\"一\"\n5 s1=\"二\"\n5 s1=\"三\"\n"));
    for (int m = 0; m < 3; ++m) {
        Frames(1);
        UntilMessageShown();
        if (m < 2) {
            Click(true);
            Frames(30);
        }
    }
    auto* message = talk->GetMessageManager();
    ASSERT_FALSE(message->IsLogOpen());
    const auto push = [&](int key) {
        keys.pushed = {key};
        const bool used = talk->HandleInput(-1, -1, false, false);
        keys.pushed.clear();
        return used;
    };
    // The newest entry is the message on screen: the first step shows the
    // one before it, and coming back to it closes the backlog.
    EXPECT_TRUE(push(kKeyPageUp));
    EXPECT_TRUE(message->IsLogOpen());
    EXPECT_EQ(message->GetLogIndex(), 1);
    mouse.wheel = -1;  // away from the player: older
    EXPECT_TRUE(talk->HandleInput(-1, -1, false, false));
    EXPECT_EQ(message->GetLogIndex(), 2);
    EXPECT_TRUE(talk->HandleInput(-1, -1, false, false)) << "at the oldest";
    EXPECT_EQ(message->GetLogIndex(), 2);
    mouse.wheel = 1;  // toward the player: newer
    EXPECT_TRUE(talk->HandleInput(-1, -1, false, false));
    EXPECT_EQ(message->GetLogIndex(), 1);
    mouse.wheel = 0;
    EXPECT_TRUE(push(kKeyPageDown)) << "to the message on screen";
    EXPECT_FALSE(message->IsLogOpen());
    EXPECT_TRUE(message->IsMessageActive()) << "paging down to it does not read on";
    EXPECT_TRUE(push(kKeyPageUp));
    EXPECT_TRUE(message->IsLogOpen());
    EXPECT_TRUE(talk->HandleInput(400, 300, true, false));
    EXPECT_FALSE(message->IsLogOpen()) << "a click closes the backlog";
    EXPECT_TRUE(message->IsMessageActive()) << "without advancing";
}

// With the backlog open, skipping (its mode or the Control key) or turning
// auto mode on closes it and reads on from the message on screen.
TEST_F(TalkManagerTest, SkippingOrTurningAModeOnClosesTheBacklog) {
    config->SetMessageSpeed(100);
    config->NotifyUpdate();
    auto* message = talk->GetMessageManager();
    const struct {
        const char* name;
        std::function<void()> request;
        bool readsOn;  // this frame: auto mode first waits its time
    } cases[] = {
        {"control", [&] { keys.held = {kKeyControl}; }, true},
        {"skip mode", [&] { talk->SetSkipMode(true); }, true},
        {"auto mode", [&] { talk->SetAutoMode(true); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        talk->Reset();
        ASSERT_TRUE(Play("start\n3\n5 s1=\"一\"\n5 s1=\"二\"\n5 s1=\"三\"\n"));
        for (int m = 0; m < 2; ++m) {
            Frames(1);
            UntilMessageShown();
            if (m == 0) Click(true);
        }
        message->OpenLog();
        ASSERT_TRUE(message->IsLogOpen());
        Frames(5);
        EXPECT_TRUE(message->IsLogOpen()) << "the backlog holds the story";
        c.request();
        talk->HandleInput(-1, -1, false, false);
        EXPECT_FALSE(message->IsLogOpen());
        EXPECT_EQ(message->IsMessageHiding(), c.readsOn);
        keys.held.clear();
        talk->SetSkipMode(false);
        talk->SetAutoMode(false);
    }
}

// A save made with the backlog open on the message on screen (the page that
// only shows that line again) loads with the backlog closed.
TEST_F(TalkManagerTest, ABacklogSavedOpenOnTheMessageOnScreenLoadsClosed) {
    ReadTheSecondOfTwo();
    for (int page : {0, 1}) {
        talk->GetMessageManager()->OpenLogAt(page);
        const TalkManagerData saved = talk->GetData();
        talk->SetData(saved);
        EXPECT_EQ(talk->GetMessageManager()->IsLogOpen(), page == 1) << page;
    }
}

TEST_F(TalkManagerTest, TheEndOfAScenarioIsMarkedRead) {
    ASSERT_TRUE(Play("start\n0\n0\n"));
    EXPECT_FALSE(talk->IsScriptEnd());
    Frames(1);
    EXPECT_TRUE(IsRead(2));
    EXPECT_TRUE(IsRead(3));
    EXPECT_FALSE(config->GetReadChecker()->IsScriptRead("scr\\T0010.txt"));
    Frames(1);
    EXPECT_TRUE(talk->IsScriptEnd());
    EXPECT_TRUE(config->GetReadChecker()->IsScriptRead("scr\\T0010.txt"));
    // A new scenario clears the flag.
    ASSERT_TRUE(Play("start\n0\n", "T0020.txt"));
    EXPECT_FALSE(talk->IsScriptEnd());
}

TEST_F(TalkManagerTest, AScenarioThatDoesNotLoadEndsAtOnce) {
    EXPECT_FALSE(talk->PlayScript("scr\\missing.txt"));
    EXPECT_EQ(talk->GetSavedScriptName(), "scr\\missing.txt");
    Frames(1);
    EXPECT_TRUE(talk->IsScriptEnd());
}

TEST_F(TalkManagerTest, PlayScriptStartsAtTheSerialGiven) {
    ASSERT_TRUE(Play("start\n0\n0\n0\n"));
    ASSERT_TRUE(talk->PlayScript("scr\\T0010.txt", 3));
    Frames(1);
    EXPECT_FALSE(IsRead(2));
    EXPECT_TRUE(IsRead(3));
    EXPECT_TRUE(IsRead(4));
}

TEST_F(TalkManagerTest, TwoManagersShareTheTranslators) {
    auto replay = std::make_unique<CTalkManager>(config.get(), &pool, &virtualKeys, &mouse, true);
    CTalkTranslatorFactory game, other;
    game.Set(talk.get());
    other.Set(replay.get());
    auto* first = static_cast<DuruZudo::CTalkTranslatorBase*>(game.Create(5));
    EXPECT_EQ(first->Get(), talk.get());
    auto* second = static_cast<DuruZudo::CTalkTranslatorBase*>(other.Create(5));
    EXPECT_EQ(second, first) << "one instance per command";
    EXPECT_EQ(first->Get(), replay.get());
    Release(replay);
}

TEST_F(TalkManagerTest, SaveRecordsModesScenarioAndBacklog) {
    ReadTheSecondOfTwo();
    // The modes first: turned on, they close the backlog.
    talk->SetSkipMode(true);
    talk->SetAutoMode(true);
    talk->GetMessageManager()->OpenLogAt(1);
    const TalkManagerData saved = talk->GetData();
    EXPECT_EQ(saved.scriptName, "scr\\T0010.txt");
    EXPECT_EQ(saved.serial, 5u);
    EXPECT_EQ(saved.values[0], 1);
    EXPECT_EQ(saved.values[1], 1);
    EXPECT_EQ(saved.values[2], 1);

    MakeTalk(false);
    talk->SetData(saved);
    EXPECT_TRUE(talk->IsSkipMode());
    EXPECT_TRUE(talk->IsAutoMode());
    EXPECT_EQ(talk->GetScriptName(), "scr\\T0010.txt");
    EXPECT_EQ(talk->GetCommandControl()->GetCurrentSerial(), 5u);
    EXPECT_TRUE(talk->GetMessageManager()->IsLogOpen());
    EXPECT_EQ(talk->GetMessageManager()->GetLogIndex(), 1);
}

TEST_F(TalkManagerTest, ResetKeepsTheModesAndPutsUpTheBlackBase) {
    ASSERT_TRUE(Play("start\n10 s0=\"bg\\\\room.bmp\"\n9\n"));
    Frames(2);
    ASSERT_NE(Picture(100), nullptr);
    talk->SetSkipMode(true);
    talk->Reset();
    EXPECT_TRUE(talk->IsSkipMode());
    EXPECT_EQ(Picture(100), nullptr);
    ASSERT_NE(Picture(CTalkManager::kBaseColorId), nullptr);
    EXPECT_EQ(Picture(CTalkManager::kBaseColorId)->color, 0xff000000u);
    EXPECT_EQ(talk->GetScriptName(), "");
}

TEST_F(TalkManagerTest, MessageButtonsFollowTheModesTheBacklogAndTheVoice) {
    using DuruZudo::MsgButtonFunction;
    const auto state = [&](MsgButtonFunction f) {
        return std::make_pair(talk->GetMessageManager()->IsButtonTurnedOn(f), talk->IsMsgButtonDisabled(f));
    };
    const auto off = std::make_pair(false, false), on = std::make_pair(true, false),
               disabled = std::make_pair(false, true);
    talk->SetSkipMode(true);
    talk->UpdateMsgButtons();
    EXPECT_EQ(state(DuruZudo::kMsgSkip), on);
    EXPECT_EQ(state(DuruZudo::kMsgAuto), off);
    EXPECT_EQ(state(DuruZudo::kMsgBackText), disabled) << "no entry at all";
    EXPECT_EQ(state(DuruZudo::kMsgNextText), disabled) << "the backlog is closed";
    EXPECT_EQ(state(DuruZudo::kMsgVoice), disabled);
    talk->SetSkipMode(false);
    talk->SetAutoMode(true);
    talk->UpdateMsgButtons();
    EXPECT_EQ(state(DuruZudo::kMsgSkip), off);
    EXPECT_EQ(state(DuruZudo::kMsgAuto), on);

    config->SetMessageSpeed(100);
    config->NotifyUpdate();
    talk->SetAutoMode(false);
    ASSERT_TRUE(Play("start\n3\n5 s1=\"一\" s2=\"kon_01\"\n"));
    Frames(1);
    UntilMessageShown();
    talk->UpdateMsgButtons();
    EXPECT_EQ(state(DuruZudo::kMsgBackText), disabled) << "only the message on screen";
    DuruZudo::MSG_INFO pushed;
    pushed.text = "pushed";
    talk->PushMessageLog(pushed);
    talk->UpdateMsgButtons();
    EXPECT_EQ(state(DuruZudo::kMsgBackText), off) << "an entry to go back to";
    EXPECT_EQ(state(DuruZudo::kMsgVoice), off) << "the message has a voice";
    // Opening the backlog stops the voice, which ramps down on the clock.
    rig->Drive([&] {
        talk->GetMessageManager()->OpenLog();
        return true;
    });
    talk->UpdateMsgButtons();
    EXPECT_EQ(talk->GetMessageManager()->GetLogIndex(), 0) << "the pushed entry";
    EXPECT_EQ(state(DuruZudo::kMsgNextText), off);
    EXPECT_EQ(state(DuruZudo::kMsgBackText), off) << "the message's own entry";
}

}  // namespace
