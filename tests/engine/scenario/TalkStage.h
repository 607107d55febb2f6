// A talk manager on the headless device with the real managers: the sound
// layer on the virtual clock, a message window, a few pictures and sounds
// made here, keys and a mouse the test holds, and scenarios compiled from
// listings by the scenario writer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/VirtualKey.h"
#include "engine/scenario/ScenarioFile.h"
#include "engine/scenario/TalkManager.h"
#include "engine/tasks/TexturePool.h"
#include "tests/engine/sound/SoundFixtures.h"
#include "tests/engine/sound/SoundTestSupport.h"
#include "tools/scenariowriter/ScenarioListing.h"
#include "MessageLayerFixture.h"

namespace talktest {

using TovoGameSDK4th::Base::Input::IKeyBase;
using TovoGameSDK4th::Base::Input::IMouse;

// Keys held and pushed as the test says.
class FakeKeys : public IKeyBase {
public:
    bool Update() override { return true; }
    bool IsPress(int code) override { return held.contains(code); }
    bool IsPush(int code) override { return pushed.contains(code); }
    bool IsRelease(int) override { return false; }
    std::set<int> held, pushed;
};

// A mouse whose wheel the test turns; nothing else is ever pressed.
class FakeMouse : public IMouse {
public:
    bool Update() override { return true; }
    bool IsPress(int) override { return false; }
    bool IsPush(int) override { return false; }
    bool IsRelease(int) override { return false; }
    bool SetCursorPos(POINT) override { return true; }
    bool SetCursorPosXY(int, int) override { return true; }
    void GetCursorPos(POINT* p) override { *p = POINT{0, 0}; }
    void GetCursorPosXY(int* x, int* y) override { *x = *y = 0; }
    bool IsLeftPress() override { return false; }
    bool IsRightPress() override { return false; }
    bool IsMiddlePress() override { return false; }
    bool IsLeftPush() override { return false; }
    bool IsRightPush() override { return false; }
    bool IsMiddlePush() override { return false; }
    bool IsLeftRelease() override { return false; }
    bool IsRightRelease() override { return false; }
    bool IsMiddleRelease() override { return false; }
    int GetWheel() override { return wheel; }
    void Lock(int) override {}
    void LockFrames(int) override {}
    bool IsLocked() override { return false; }
    bool IsAvailable() override { return true; }
    int wheel = 0;
};

using soundtest::SoundRig;

using soundtest::LeaveTheFilePoolOnTheRealClock;

// A listing compiled into the bytes of a scenario file; a listing with an
// error fails the test.
inline std::string CompileListing(const std::string& listing) {
    std::vector<DuruZudo::ScriptCommand> records;
    scenariolisting::Failure failure;
    EXPECT_TRUE(scenariolisting::Compile(listing, &records, &failure))
        << "line " << failure.line << ": " << failure.message;
    return DuruZudo::EncodeScenario(records);
}

class TalkStageTest : public msgtest::MessageLayerTest {
protected:
    // The virtual keys the manager reads.
    enum { kKeyCancel = 1, kKeyPageUp = 2, kKeyPageDown = 3, kKeyControl = 4 };

    void SetUp() override {
        MessageLayerTest::SetUp();
        // The virtual clock only after the device: making it measures time.
        rig = std::make_unique<SoundRig>();
        rig->Start();
        Keys({{"FPS", "60"}, {"MsgWinFilename", frameFile}, {"MsgWinPosX", "0"}, {"MsgWinPosY", "400"},
              {"MsgWinShowType", "1"}, {"MsgWinButtonShowType", "1"}, {"MsgWinButtonPlateFilename", plateFile},
              {"MsgWinButtonPlatePosX", "0"}, {"MsgWinButtonPlatePosY", "560"}, {"MsgWaitMarkFilename", markFile}, {"MsgWaitMarkPattern", "4"},
              {"MsgWaitMarkSpeed", "0.25"}, {"MsgWaitMarkPosX", "700"}, {"MsgWaitMarkPosY", "560"},
              {"MsgFontSize", "20"}, {"MsgMaxCharNum", "40"}, {"MsgMaxLineNum", "3"}, {"MsgStringPosX", "40"},
              {"MsgStringPosY", "460"}});
        PutCfg("msg_button.ini", ButtonRecord("#inner", "Skip", 2, 600, 420, 0) +
                                     ButtonRecord("#inner", "Auto", 2, 640, 420, 1) +
                                     ButtonRecord("#inner", "BackText", 1, 680, 420, 0) +
                                     ButtonRecord("#inner", "NextText", 1, 720, 420, 1) +
                                     ButtonRecord("#inner", "Voice", 1, 760, 420, 0));
        PutCfg("voice_type.ini", "#type 1\nkon\n##\n#type 2\nmio\n##\n");
        for (const char* voice : {"voice/kon_01.ogg", "voice/kon_02.ogg", "voice/mio_01.ogg"}) {
            dir.Write(voice, soundfix::Ogg(0.2));
        }
        dir.Write("bgm/theme.ogg", soundfix::Ogg(0.5));
        dir.Write("se/chime.ogg", soundfix::Ogg(0.2));
        PutBmp("bg/room", msgtest::Flat(800, 600, 40, 40, 90));
        PutBmp("sc/ch_a", msgtest::Flat(200, 400, 200, 150, 150));
        PutBmp("sc/sc9_001_002", msgtest::Flat(300, 560, 90, 200, 90));
        PutBmp("sc_h/sc9_000_002", msgtest::Flat(300, 560, 90, 90, 200));
        PutBmp("sc/anim", msgtest::Flat(400, 100, 10, 200, 10));
        config = MakeConfig();
        config->SetVoiceVolume(100);
        // The window opens and closes at once unless a test turns the
        // effects on.
        config->SetEffect(false);
        virtualKeys.Bind(kKeyCancel, &keys, kKeyCancel);
        virtualKeys.Bind(kKeyPageUp, &keys, kKeyPageUp);
        virtualKeys.Bind(kKeyPageDown, &keys, kKeyPageDown);
        virtualKeys.Bind(kKeyControl, &keys, kKeyControl);
        MakeTalk(false);
    }
    void TearDown() override {
        // Sounds ramp down on the clock as they are released.
        Release(talk);
        config.reset();
        rig->Finish();
        LeaveTheFilePoolOnTheRealClock();
        rig.reset();
        MessageLayerTest::TearDown();
    }
    // Deletes a talk manager (its sounds ramp down on the clock).
    void Release(std::unique_ptr<DuruZudo::CTalkManager>& manager) {
        rig->Drive([&] {
            manager.reset();
            return true;
        });
    }
    void MakeTalk(bool playView) {
        Release(talk);
        talk = std::make_unique<DuruZudo::CTalkManager>(config.get(), &pool, &virtualKeys, &mouse, playView);
    }

    // Writes the compiled listing as scr\<name> and starts it.
    bool Play(const std::string& listing, const std::string& name = "T0010.txt") {
        dir.Write("scr/" + name, CompileListing(listing));
        return talk->PlayScript("scr\\" + name);
    }
    // Frames of the scene: the manager's update, then its input handling
    // with no click (so that auto mode counts down).
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            talk->Update();
            talk->HandleInput(-1, -1, false, false);
        }
    }
    // A click in the middle of the screen, then one frame.
    bool Click(bool left, bool right = false) {
        const bool used = talk->HandleInput(400, 300, left, right);
        talk->Update();
        return used;
    }
    // Frames until the message stands whole (a guard of 300 frames).
    void UntilMessageShown() {
        auto* message = talk->GetMessageManager();
        for (int i = 0; i < 300 && (message->IsMessageRevealing() || !message->GetMsgTask().IsShow()); ++i) {
            Frames(1);
        }
    }
    // Whether the command of a serial has run, in a listing without jumps
    // (the position marks the next command read before it runs).
    bool Passed(uint32_t serial) {
        const uint32_t current = talk->GetCommandControl()->GetCurrentSerial();
        return current == 0 || current > serial;
    }
    bool IsRead(uint32_t serial, const std::string& name = "scr\\T0010.txt") {
        return config->GetReadChecker()->IsRead(name, serial);
    }
    // The saved picture record of an id now, or null (valid for the rest
    // of the test).
    const DuruZudo::TalkCgImageManagerData::GraphicsData* Picture(int id) {
        const auto& pictures = snapshots.emplace_back(talk->GetImageManager()->GetData());
        for (const auto& record : pictures.pictures) {
            if (record.id == id) return &record;
        }
        return nullptr;
    }

    std::unique_ptr<SoundRig> rig;
    std::unique_ptr<DuruZudo::CConfigData> config;
    DuruZudo::CTexturePool pool;
    FakeKeys keys;
    FakeMouse mouse;
    TovoGameSDK4th::Base::Input::CVirtualKey virtualKeys;
    std::unique_ptr<DuruZudo::CTalkManager> talk;
    std::list<DuruZudo::TalkCgImageManagerData> snapshots;
};

}  // namespace talktest
