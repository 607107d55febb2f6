#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>
#include <memory>
#include <new>
#include <thread>

#include "engine/scenario/ScenarioFile.h"
#include "engine/scenario/TalkManager.h"
#include "engine/scenario/TalkMsgWinTask.h"
#include "game/AdvMainScene.h"
#include "game/AdvSelectionScene.h"
#include "game/AdvTalkScene.h"
#include "game/App.h"
#include "platform/os/ShiftJis.h"
#include "platform/os/Clock.h"
#include "platform/window/WinUser.h"
#include "platform/window/Window.h"
#include "tests/engine/graphics/TextureFixture.h"
#include "tests/engine/scenario/MessageLayerFixture.h"
#include "tests/support/WindowOnlyApp.h"

namespace {

// A talk scene made on memory that held something else: its flags start
// from their own values, not from what was there.
TEST(AdvTalkSceneTest, ItsSoundsAreNotPausedAtFirst) {
    alignas(CAdvTalkScene) unsigned char memory[sizeof(CAdvTalkScene)];
    std::memset(memory, 0xff, sizeof memory);
    auto* scene = new (memory) CAdvTalkScene(false);
    EXPECT_FALSE(scene->IsSoundsPaused());
    EXPECT_FALSE(scene->IsChartCalled());
    scene->~CAdvTalkScene();
}

// The choice scene under a main scene on the application of the test thread.
class AdvSelectionSceneTest : public gloam::testing::TextureFixtureT<800, 600> {
protected:
    void SetUp() override {
        TextureFixtureT::SetUp();
        main = std::make_unique<CAdvMainScene>(false, false, false, false, 0, false);
        main->Set(&app);
        main->Initialize();
    }
    void TearDown() override {
        main.reset();
        TextureFixtureT::TearDown();
    }
    std::unique_ptr<CAdvSelectionScene> Choice(int answers, bool replay = false) {
        app.GetGameData()->SetLocalSystemData(130, answers);
        auto scene = std::make_unique<CAdvSelectionScene>(replay);
        scene->Set(main.get());
        scene->Initialize();
        return scene;
    }
    CApp app;
    std::unique_ptr<CAdvMainScene> main;
};

// The number of answers comes from the game data, and so from save files.
TEST_F(AdvSelectionSceneTest, AnAnswerCountOutsideOneToFourMakesNoButtons) {
    for (int answers : {0, -3, 5, 7, 1 << 30}) {
        log.Clear();
        auto scene = Choice(answers);
        EXPECT_EQ(scene->GetAnswerCount(), 0) << answers;
        EXPECT_TRUE(log.Has(SJIS("CAdvSelectionScene::Initialize() 選択肢の数が範囲外 : ") + std::to_string(answers)))
            << answers;
    }
}

TEST_F(AdvSelectionSceneTest, AnswersStandInTheirRowsAndAReplayHidesTheUnseen) {
    struct Case {
        int answers;
        std::vector<int> rows;
    };
    const Case cases[] = {{1, {270}}, {2, {262, 324}}, {3, {208, 270, 332}}, {4, {208, 258, 308, 358}}};
    for (const Case& c : cases) {
        auto scene = Choice(c.answers);
        ASSERT_EQ(scene->GetAnswerCount(), c.answers);
        for (int i = 0; i < c.answers; ++i) {
            EXPECT_EQ(scene->GetButton(i)->GetPos().x, 272);
            EXPECT_EQ(scene->GetButton(i)->GetPos().y, c.rows[i]) << c.answers << " " << i;
        }
    }
    app.GetGameData()->SetLocalSystemData(111, 1);
    auto replay = Choice(3, true);
    EXPECT_EQ(replay->GetButton(0)->GetPos().y, 208);
    EXPECT_EQ(replay->GetButton(1)->GetPos().x, 9999);
    EXPECT_EQ(replay->GetButton(2)->GetPos().y, 332);
}

// BACK on the message window is usable only while the snapshot before the
// last choice is held, in the talk scene and at a choice alike, and never
// in a replay (which throws its game away).
class AdvBackButtonTest : public msgtest::MessageLayerTest {
protected:
    void SetUp() override {
        MessageLayerTest::SetUp();
        Keys({{"WindowWidth", "800"}, {"WindowHeight", "600"}});
        PutCfg("msg_button.ini", ButtonRecord("#inner", "BackSelection", 1, 600, 420, 0) +
                                     ButtonRecord("#inner", "GotoSystem", 1, 640, 420, 1));
        // The application's frame is the only one its window may have.
        frame.reset();
        app = std::make_unique<CApp>();
    }
    void TearDown() override {
        app.reset();
        MessageLayerTest::TearDown();
    }
    // After one frame of the scene: whether the button is locked.
    bool Locked(bool choice, bool snapshot, bool replay, int button = CAdvInnerScene::kBackSelection) {
        CAdvMainScene main(false, false, false, false, 0, replay);
        main.Set(app.get());
        main.Initialize();
        app->GetSnapshotGameData()->SetLocalSystemData(CAdvMainScene::kSnapshotSlot, snapshot ? 1 : 0);
        std::unique_ptr<IInnerGameTask> scene;
        if (choice) scene = std::make_unique<CAdvSelectionScene>(replay);
        else scene = std::make_unique<CAdvTalkScene>(replay);
        scene->Set(&main);
        scene->Initialize();
        scene->Update();
        return app->GetTalkManager()->IsMsgButtonDisabled(button);
    }
    std::unique_ptr<CApp> app;
};

TEST_F(AdvBackButtonTest, UsableOnlyWhileASnapshotIsHeldOutsideAReplay) {
    for (bool choice : {false, true}) {
        SCOPED_TRACE(choice ? "choice" : "talk");
        EXPECT_TRUE(Locked(choice, false, false)) << "no snapshot";
        EXPECT_FALSE(Locked(choice, true, false)) << "a snapshot";
        EXPECT_TRUE(Locked(choice, true, true)) << "a replay";
        EXPECT_TRUE(Locked(choice, false, false)) << "locked again";
    }
}

// The system button (the script frame's bar switch) has no work in the
// adventure: it is locked there, not lit.
TEST_F(AdvBackButtonTest, TheSystemButtonIsLockedInTheAdventure) {
    app->GetTalkManager()->SetMsgButtonNormal(CAdvInnerScene::kGotoSystem);
    EXPECT_TRUE(Locked(false, true, false, CAdvInnerScene::kGotoSystem));
    app->GetTalkManager()->SetMsgButtonNormal(CAdvInnerScene::kGotoSystem);
    EXPECT_TRUE(Locked(true, true, false, CAdvInnerScene::kGotoSystem));
}

// The real frame loop on the test window, with the message layer's keys,
// one quick-load button, a chart of two plays and scenarios made here.
class AdvTalkSceneLoopTest : public msgtest::MessageLayerTest {
protected:
    // The window's application, which the loop asks whether to go on.
    class StoppableApp : public gloam::testing::WindowOnlyApp {
    public:
        using WindowOnlyApp::WindowOnlyApp;
        bool Update() override {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            return !closed;
        }
        void CloseNoConfirm() override { closed = true; }
        bool closed = false;
    };
    // Calls `frame` before each frame's update.
    class Observer : public IFrameObserver {
    public:
        explicit Observer(std::function<void(CApp*)> f) : m_Frame(std::move(f)) {}
        void OnAppThread() override {}
        void OnFrame(CApp* app) override { m_Frame(app); }
        void OnLoopEnd() override { loopEnded = true; }
        std::atomic<bool> loopEnded{false};

    private:
        std::function<void(CApp*)> m_Frame;
    };

    // The program's frame loop on the virtual clock: time moves on whenever
    // every thread waits for a deadline still ahead, the loop's thread (this
    // one) among them while the loop runs.
    void RunGame(Observer& observer) {
        os::VirtualClock clock;
        os::SetClock(&clock);
        CApp::SetFrameObserver(&observer);
        std::atomic<bool> stop{false};
        const std::thread::id loop = std::this_thread::get_id();
        std::thread driver([&] {
            while (!stop) {
                os::VirtualClock::Settled settled;
                settled.waiters = 1;
                if (!observer.loopEnded) settled.waiting = loop;
                if (clock.AdvanceWhenSettled(settled, os::kNever, 50) == os::VirtualClock::Step::kIdle) {
                    std::this_thread::yield();
                }
            }
        });
        {
            CApp game;
            game.Run();
        }
        stop = true;
        driver.join();
        CApp::SetFrameObserver(nullptr);
        os::SetClock(nullptr);
    }

    void SetUp() override {
        MessageLayerTest::SetUp();
        Keys({{"FPS", "60"}, {"MsgWinFilename", frameFile}, {"MsgWinPosX", "0"}, {"MsgWinPosY", "400"},
              {"MsgWinShowType", "1"}, {"MsgWinButtonShowType", "1"}, {"MsgWinButtonPlateFilename", plateFile},
              {"MsgWinButtonPlatePosX", "0"}, {"MsgWinButtonPlatePosY", "560"}, {"MsgWaitMarkFilename", markFile},
              {"MsgWaitMarkPattern", "4"}, {"MsgWaitMarkSpeed", "0.25"}, {"MsgWaitMarkPosX", "700"},
              {"MsgWaitMarkPosY", "560"}, {"MsgFontSize", "20"}, {"MsgMaxCharNum", "40"}, {"MsgMaxLineNum", "3"},
              {"MsgStringPosX", "40"}, {"MsgStringPosY", "460"}, {"WindowWidth", "800"}, {"WindowHeight", "600"}});
        PutCfg("msg_button.ini", ButtonRecord("#inner", "QuickLoad", 1, 600, 420, 0));
        PutCfg("story.ini", "0 play scr\\T0010.txt 1\n1 play scr\\T0020.txt 9999\n9999 title\n");
        // The window, a fixed wait of half a second, then the scenario's end.
        const std::string scenario = DuruZudo::EncodeScenario({Command(1, 3, 2, {}), Command(2, 2, 0, {500, 1})});
        dir.Write("scr/T0010.txt", scenario);
        dir.Write("scr/T0020.txt", scenario);
        TovoGameSDK4th::Base::AppFrame::UnregisterApp(&app);
        TovoGameSDK4th::Base::AppFrame::RegisterApp(&loopApp);
    }
    void TearDown() override {
        TovoGameSDK4th::Base::AppFrame::UnregisterApp(&loopApp);
        TovoGameSDK4th::Base::AppFrame::RegisterApp(&app);
        MessageLayerTest::TearDown();
    }
    static DuruZudo::ScriptCommand Command(uint32_t serial, int id, uint32_t next, std::vector<int> params) {
        DuruZudo::ScriptCommand c;
        c.serial = serial;
        c.id = id;
        c.next = next;
        for (size_t i = 0; i < params.size(); ++i) c.param[i] = params[i];
        return c;
    }

    // Quick save 121: the given story step and flag 7 at 77.
    void PutQuickSave(int step) {
        DuruZudo::CGameData saved;
        saved.SetLocalSystemData(CAdvMainScene::kStepSlot, step);
        saved.SetLocalSenarioData(7, 77);
        ASSERT_TRUE(saved.Save(CApp::SavePath(121, "", "sav")));
        ASSERT_TRUE(saved.Save(CApp::SavePath(121, "s", "sav")));
        userData.Write("Pellow/save/save121.bmp", gloam::testing::MakeBmp({}));
    }

    StoppableApp loopApp{&window};
};

// A quick load in the frame in which the scenario ends: the chart does not
// step the loaded game before the restore scene rebuilds it.
TEST_F(AdvTalkSceneLoopTest, AQuickLoadAsTheScenarioEndsIsNotSteppedByTheChart) {
    PutQuickSave(1);
    constexpr POINT kButton{606, 423};
    int frame = 0, clickedAt = -1;
    int stepAfter = -1, flagAfter = -1;
    Observer observer([&](CApp* app) {
        ++frame;
        if (frame == 1) {
            app->GetConfigData()->SetGlobalData(5, 121);
            app->ChangeScene(14, 0, 0);  // a new game from step 0
        }
        if (clickedAt > 0) {
            window::events::MouseButton(app->GetHWnd(), window::events::Button::kLeft, false, kButton.x, kButton.y);
            if (stepAfter < 0) {
                stepAfter = app->GetGameData()->GetLocalSystemData(CAdvMainScene::kStepSlot);
                flagAfter = app->GetGameData()->GetLocalSenarioData(7);
            }
            if (frame > clickedAt + 3) app->CloseNoConfirm();
            return;
        }
        DuruZudo::CTalkManager* talk = app->GetTalkManager();
        const bool windowShown = talk->GetMessageManager()->GetWinTask().GetState() == DuruZudo::CTalkMsgWinTask::kShown;
        // The window stands (for its buttons) while the wait counts down; in
        // the frame whose update ends the wait the button goes down.
        if (talk->GetWaitFrames() > 10 && !windowShown) talk->ShowMsgWindow();
        if (windowShown && !talk->IsScriptEnd() && talk->GetWaitFrames() == 1) {
            window::events::MouseMove(app->GetHWnd(), kButton.x, kButton.y);
            window::events::MouseButton(app->GetHWnd(), window::events::Button::kLeft, true, kButton.x, kButton.y);
            clickedAt = frame;
        }
        if (frame > 600) app->CloseNoConfirm();
    });
    RunGame(observer);
    ASSERT_GT(clickedAt, 0) << "the scenario's wait was never seen";
    EXPECT_EQ(flagAfter, 77);  // the loaded game
    EXPECT_EQ(stepAfter, 1);   // as saved, not stepped on to the next play
}

// A quick save the chart cannot go on from is not loaded: the running game
// stays and the player is told, once (here by the message box, as the test
// has no pictures for the window).
TEST_F(AdvTalkSceneLoopTest, AQuickSaveThatDoesNotLoadIsTold) {
    PutQuickSave(13);
    constexpr POINT kButton{606, 423};
    int frame = 0, clickedAt = -1, flagAfter = -1;
    Observer observer([&](CApp* app) {
        ++frame;
        if (frame == 1) {
            app->GetConfigData()->SetGlobalData(5, 121);
            app->ChangeScene(14, 0, 0);
        }
        if (clickedAt > 0) {
            window::events::MouseButton(app->GetHWnd(), window::events::Button::kLeft, false, kButton.x, kButton.y);
            if (frame > clickedAt + 5) {
                flagAfter = app->GetGameData()->GetLocalSenarioData(7);
                app->CloseNoConfirm();
            }
            return;
        }
        DuruZudo::CTalkManager* talk = app->GetTalkManager();
        const bool windowShown = talk->GetMessageManager()->GetWinTask().GetState() == DuruZudo::CTalkMsgWinTask::kShown;
        if (talk->GetWaitFrames() > 10 && !windowShown) talk->ShowMsgWindow();
        if (windowShown && talk->GetWaitFrames() > 5) {
            window::events::MouseMove(app->GetHWnd(), kButton.x, kButton.y);
            window::events::MouseButton(app->GetHWnd(), window::events::Button::kLeft, true, kButton.x, kButton.y);
            clickedAt = frame;
        }
        if (frame > 600) app->CloseNoConfirm();
    });
    RunGame(observer);
    ASSERT_GT(clickedAt, 0) << "the message window was never seen";
    EXPECT_NE(flagAfter, 77);
    const std::string told = SJIS("CAdvCheckWindow::Open() 確認ウィンドウの画像がないため、メッセージボックスで確認します kind=6");
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), told), 1);
}

}  // namespace
