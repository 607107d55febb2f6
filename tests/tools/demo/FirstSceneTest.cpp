// The demo's first scene played headless to its end by the talk manager with
// the real managers, in the folder the build wrote, on the virtual clock: a
// click whenever a message stands whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/AppInitializer.h"
#include "engine/pixel/MulTable.h"
#include "engine/scenario/TalkManager.h"
#include "tests/engine/graphics/TextureFixture.h"
#include "tests/engine/scenario/TalkStage.h"

namespace {

using DuruZudo::CTalkManager;

class FirstSceneTest : public gloam::testing::TextureFixtureT<800, 600> {
protected:
    void SetUp() override {
        TovoGameSDK4th::Base::Graphics::InitBlendTables();
        TextureFixtureT::SetUp();
        cwd = std::make_unique<ScopedCurrentDirectory>(GLOAM_DEMO_DIR);
        Init().Clear();
        Init().Load("cfg\\init.ini");
        // The virtual clock only after the device: making it measures time.
        rig = std::make_unique<talktest::SoundRig>();
        rig->Start();
        config = std::make_unique<DuruZudo::CConfigData>();
        config->ResetSystemValues();
        talk = std::make_unique<CTalkManager>(config.get(), &pool, &virtualKeys, &mouse, false);
    }
    void TearDown() override {
        rig->Drive([&] {
            talk.reset();
            return true;
        });
        config.reset();
        rig->Finish();
        talktest::LeaveTheFilePoolOnTheRealClock();
        rig.reset();
        Init().Clear();
        cwd.reset();
        TextureFixtureT::TearDown();
    }
    static TovoGameSDK4th::Base::AppFrame::CInitializerScript& Init() {
        return TovoGameSDK4th::Base::AppFrame::GetInitializerScript();
    }

    // Plays the scenario until it ends (at most 6000 frames), clicking
    // whenever a message stands whole; `onFrame` (whole) sees every frame.
    // The frames played.
    template <class OnFrame>
    int PlayToTheEnd(const char* scenario, OnFrame onFrame) {
        EXPECT_TRUE(talk->PlayScript(scenario)) << scenario;
        auto* message = talk->GetMessageManager();
        int frame = 0;
        for (; frame < 6000 && !talk->IsScriptEnd(); ++frame) {
            talk->Update();
            const bool whole = message->GetMsgTask().IsShow() && !message->IsMessageRevealing() &&
                               !message->IsMessageHiding() && !message->IsWindowMoving();
            onFrame(whole);
            // A click stops the voice, which ramps down on the clock.
            rig->Drive([&] { return talk->HandleInput(400, 300, whole, false); });
            rig->RunFor(16);
        }
        EXPECT_TRUE(talk->IsScriptEnd()) << "stopped at serial " << talk->GetCommandControl()->GetCurrentSerial();
        return frame;
    }

    std::unique_ptr<ScopedCurrentDirectory> cwd;
    std::unique_ptr<talktest::SoundRig> rig;
    std::unique_ptr<DuruZudo::CConfigData> config;
    DuruZudo::CTexturePool pool;
    talktest::FakeKeys keys;
    talktest::FakeMouse mouse;
    TovoGameSDK4th::Base::Input::CVirtualKey virtualKeys;
    std::unique_ptr<CTalkManager> talk;
};

TEST_F(FirstSceneTest, PlaysToItsEnd) {
    auto* message = talk->GetMessageManager();
    std::vector<std::string> voices, speakers;
    int voicesHeard = 0;
    bool musicPlayed = false;
    const int frame = PlayToTheEnd("scr\\S0001.txt", [&](bool whole) {
        musicPlayed = musicPlayed || talk->IsSoundPlaying(0, 0);
        if (whole) {
            const auto current = message->GetData().current;
            voices.push_back(current.voiceFile);
            speakers.push_back(current.name);
            if (message->IsVoicePlaying()) ++voicesHeard;
        }
    });
    ASSERT_TRUE(talk->IsScriptEnd());
    EXPECT_GT(frame, 100);
    EXPECT_EQ(voices, (std::vector<std::string>{"voice\\kon1_0001.ogg", "voice\\mio1_0001.ogg", "voice\\kon1_0002.ogg",
                                                "voice\\mio1_0002.ogg", "", "voice\\kon1_0003.ogg"}));
    EXPECT_EQ(speakers[0], SJIS("コウ"));
    EXPECT_EQ(speakers[1], SJIS("ミオ"));
    EXPECT_EQ(voicesHeard, 5) << "every voice played while its message stood";
    EXPECT_TRUE(musicPlayed);
    EXPECT_EQ(message->GetData().backlog.size(), 7u) << "six messages and one entry of the backlog only";

    // The pictures the scene put up, and the music fading out at its end.
    const auto pictures = talk->GetImageManager()->GetData().pictures;
    const auto has = [&](int id, const char* file) {
        for (const auto& p : pictures) {
            if (p.id == id) return p.fileName == file;
        }
        return false;
    };
    EXPECT_TRUE(has(100, "bg\\bg_000.bmp"));
    EXPECT_TRUE(has(500, "sc\\ch_b.bmp"));
    EXPECT_EQ(talk->GetSoundManager()->GetData().sounds[0][0].fileName, "bgm\\bgm_001.ogg");
    EXPECT_TRUE(config->GetReadChecker()->IsScriptRead("scr\\S0001.txt"));
    for (int i = 0; i < 60; ++i) talk->Update();
    EXPECT_FALSE(talk->IsMsgWindowActive()) << "the window closed";
}

// The ending route hands the screen to the staff roll cleared: the epilogue
// after the roll fades in from black, not from the route's last picture.
TEST_F(FirstSceneTest, TheEndingRouteEndsOnAClearedScreen) {
    PlayToTheEnd("scr\\S0040.txt", [](bool) {});
    ASSERT_TRUE(talk->IsScriptEnd());
    for (const auto& p : talk->GetImageManager()->GetData().pictures) {
        EXPECT_EQ(p.fileName, "") << "picture " << p.id << " stays up";
    }
}

}  // namespace
