// The sound view of the script frame on a real frame, its sound heard
// through the mixer on the virtual clock: the layout's keys and damaged
// layouts, the heard tracks on their pages, the player's states, the
// sequential, repeat and random orders, and leaving the screen.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/AppManager.h"
#include "engine/base/Thread.h"
#include "engine/scriptframe/ExecuteSoundViewScene.h"
#include "platform/dsound/DSoundControl.h"
#include "tests/engine/scriptframe/MenuFrameFixture.h"
#include "tests/engine/sound/SoundFixtures.h"
#include "tests/engine/sound/SoundTestSupport.h"

namespace gloam::testing {
namespace {

using DuruZudo::CExecuteSoundViewScene;

// A button record on "btn.bmp" (1 x 5 cells of 16 x 8) at (x, y).
std::string Button(const std::string& key, int x, int y) {
    return key + "\nbtn.bmp\n" + std::to_string(x) + " " + std::to_string(y) +
           "\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\nhov.bmp\n" + std::to_string(x + 20) + " " + std::to_string(y) +
           "\n0 0\n0 0\n1\n##\n";
}

// Five tracks a page in one column from (10, 10), 10 apart; the player at
// x 100; three page buttons below the tracks; the return button.
std::string Layout(const std::string& pageSound = "#page_sound\n1 5\n10 10\n0 10\n60 100\n##\n") {
    std::string layout = pageSound;
    const char* player[] = {"#button_play", "#button_pause", "#button_stop", "#button_prev",
                            "#button_next", "#button_random", "#button_repeat"};
    for (int k = 0; k < 7; ++k) layout += Button(player[k], 100, 10 * k);
    for (int j = 0; j < 3; ++j) layout += Button("#button_sub_page0" + std::to_string(j + 1), 10 + 20 * j, 70);
    layout += Button("#button_return", 140, 100) + Button("#button_category_page01", 10, 90);
    layout += "#state_play\nstate.bmp\n40 100\n3 1\n0 0\n##\n#state_pause\nstate.bmp\n40 100\n3 1\n1 0\n##\n";
    layout += "#state_stop\nstate.bmp\n40 100\n3 1\n2 0\n##\n";
    return layout;
}

class SoundViewTest : public MenuFrameFixture {
protected:
    void SetUp() override {
        MenuFrameFixture::SetUp();
        PutPicture("btn.bmp", 16, 40, Bgr{200, 100, 50});
        PutPicture("hov.bmp", 16, 8, Bgr{10, 200, 10});
        PutPicture("trk.bmp", 30, 24, Bgr{100, 100, 250});
        PutPicture("title.bmp", 40, 8, Bgr{250, 250, 250});
        PutPicture("state.bmp", 24, 8, Bgr{0, 250, 0});
        rig = std::make_unique<soundtest::SoundRig>();
        rig->Start();
    }
    void TearDown() override {
        Run([&] { game.reset(); });
        rig->Finish();
        soundtest::LeaveTheFilePoolOnTheRealClock();
        rig.reset();
        MenuFrameFixture::TearDown();
    }
    // Runs f on a thread of the test's application while the clock moves
    // (a stopping sound ramps down on the clock).
    template <class F>
    void Run(F f) {
        rig->Drive([&] {
            TovoGameSDK4th::Base::AppFrame::AttachCurrentThread(m_Owner);
            f();
            return true;
        });
    }
    // `count` tracks of `seconds` each ("bgm\t<n>.ogg"), the heard ones
    // marked, the layout written; the sound view opened from a script scene.
    void OpenSoundView(int count, const std::vector<int>& heard, const std::string& layout = Layout(),
                       double seconds = 2.0) {
        std::string list;
        const std::string ogg = soundfix::Ogg(seconds);
        for (int i = 0; i < count; ++i) {
            if (i < 12) dir.Write("bgm/t" + std::to_string(i) + ".ogg", ogg);
            list += "bgm\\t" + std::to_string(i) + ".ogg trk.bmp title.bmp 1 3 0 0 0 1 0 2 0 2 0 2\n";
        }
        dir.Write("cfg/sound_view.ini", list);
        if (!layout.empty()) dir.Write("cfg/SoundViewScene.ini", layout);
        Run([&] {
            MakeGame();
            game->GetConfigData()->ResetSystemValues();
            for (int track : heard) game->GetConfigData()->MarkSoundHeard("bgm\\t" + std::to_string(track) + ".ogg");
            Open(DuruZudo::kSceneSoundView);
        });
        ASSERT_NE(View(), nullptr);
        ASSERT_EQ(View()->HasLayout(), !layout.empty());
        dsound::TakeCapture();
    }
    CExecuteSoundViewScene* View() { return dynamic_cast<CExecuteSoundViewScene*>(Scene()); }
    DuruZudo::CGameScript_ButtonSpriteTask* ButtonAt(int index) { return View()->GetMenu().GetButton(index); }
    // One frame of the game, then a frame's time of sound.
    void Frame(std::set<int> held = {}) {
        Run([&] { Step(std::move(held)); });
        rig->RunFor(16, kClockThreads);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    void Press(int x, int y) {
        pointer->pos = POINT{x, y};
        Frame({0});
        Frame();
    }
    void PressTrackSlot(int slot) { Press(15, 12 + 10 * slot); }
    // A player button, and the frames its auto-release takes.
    void PressPlayer(int index) {
        Press(104, 2 + 10 * (index - CExecuteSoundViewScene::kPlay));
        Frames(10);
    }
    // Whether the mixer put out anything audible since the last look.
    bool Audible() {
        const std::vector<int16_t> mixed = dsound::TakeCapture();
        for (int16_t s : mixed) {
            if (std::abs(s) > 500) return true;
        }
        return false;
    }
    // Frames until the current track changes or the guard runs out.
    void UntilTrackChanges(int from, int guard = 400) {
        for (int i = 0; i < guard && View()->GetCurrentTrack() == from; ++i) Frame();
    }

    std::unique_ptr<soundtest::SoundRig> rig;
    // The threads that wait on the clock while the frame is idle: the sound
    // timer, and the sound loader and picture loader of both talk managers.
    static constexpr size_t kClockThreads = 5;

private:
    DWORD m_Owner = TovoGameSDK4th::Base::Thread::GetCurrentThreadId();
};

TEST_F(SoundViewTest, LayoutKeysAndDamagedPageRecords) {
    struct Row {
        const char* name;
        std::string pageSound;
        int perPage, pages;
        POINT slot1;
    };
    const Row rows[] = {
        {"five a page", "#page_sound\n1 5\n10 10\n0 10\n60 100\n##\n", 5, 3, POINT{10, 20}},
        {"three columns of four", "#page_sound\n3 4\n10 10\n30 10\n60 100\n##\n", 12, 1, POINT{10, 20}},
        {"no record: one a page", "", 1, 12, POINT{0, 0}},
        {"zero columns", "#page_sound\n0 5\n10 10\n0 10\n60 100\n##\n", 1, 12, POINT{10, 20}},
        {"a record cut short", "#page_sound\n2 2\n##\n", 4, 3, POINT{0, 0}},
        {"huge counts", "#page_sound\n100000 100000\n10 10\n0 10\n60 100\n##\n", 500, 1, POINT{10, 20}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OpenSoundView(12, {0}, Layout(row.pageSound));
        const auto& layout = View()->GetPlayList().GetLayout();
        EXPECT_EQ(layout.GetPerPage(), row.perPage);
        EXPECT_EQ(View()->GetPlayList().GetPageCount(), row.pages);
        EXPECT_EQ(layout.GetSlotPos(1).x, row.slot1.x);
        EXPECT_EQ(layout.GetSlotPos(1).y, row.slot1.y);
        for (int i = CExecuteSoundViewScene::kPlay; i < CExecuteSoundViewScene::kPlayerEnd; ++i) {
            EXPECT_EQ(ButtonAt(i)->GetKind(), i <= 32 ? 3 : i <= 34 ? 4 : 5) << i;
        }
        EXPECT_EQ(ButtonAt(8)->GetKind(), 4) << "the standard return button";
        for (int state = 0; state < CExecuteSoundViewScene::kStateCount; ++state) {
            ASSERT_NE(View()->GetStatePicture(state), nullptr);
            EXPECT_EQ(View()->GetStatePicture(state)->GetCell().x, state);
        }
        Run([&] { game.reset(); });
    }
}

TEST_F(SoundViewTest, ALaterStateRecordReplacesTheEarlierAndAMissingPictureLeavesNone) {
    OpenSoundView(3, {0}, Layout() + "#state_play\nstate.bmp\n50 100\n3 1\n2 0\n##\n#state_stop\nnone.bmp\n0 0\n1 1\n0 0\n##\n");
    EXPECT_EQ(View()->GetStatePicture(0)->GetPos().x, 50);
    EXPECT_EQ(View()->GetStatePicture(2), nullptr);
}

TEST_F(SoundViewTest, WithoutAHeardTrackEverythingIsLocked) {
    OpenSoundView(4, {});
    for (int i = 10; i < 37; ++i) EXPECT_TRUE(ButtonAt(i)->IsDisable() || !ButtonAt(i)->HasButton()) << i;
    for (int i = 20; i < 30; ++i) EXPECT_FALSE(ButtonAt(i)->HasButton()) << "page buttons give up their pictures";
    for (int slot = 0; slot < 5; ++slot) EXPECT_FALSE(View()->GetTrackButton(slot)->HasButton());
    PressPlayer(CExecuteSoundViewScene::kPlay);
    EXPECT_FALSE(View()->IsPlaying());
    EXPECT_FALSE(Audible());
}

TEST_F(SoundViewTest, HeardTracksFillThePagesSlotsAndUnheardOnesLeaveGaps) {
    OpenSoundView(12, {0, 5, 7, 8, 9, 11});
    EXPECT_EQ(View()->GetPlayList().GetPageCount(), 3);
    for (int page = 20; page < 23; ++page) EXPECT_FALSE(ButtonAt(page)->IsDisable()) << page;
    EXPECT_TRUE(View()->GetTrackButton(0)->HasButton());
    for (int slot = 1; slot < 5; ++slot) EXPECT_FALSE(View()->GetTrackButton(slot)->HasButton()) << slot;
    Press(32, 72);  // page 1: tracks 5 .. 9
    const bool shown[] = {true, false, true, true, true};
    for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(View()->GetTrackButton(slot)->HasButton(), shown[slot]) << slot;
    EXPECT_EQ(View()->GetTrackButton(3)->GetPos().y, 40);
    Press(52, 72);  // page 2: tracks 10, 11
    EXPECT_FALSE(View()->GetTrackButton(0)->HasButton());
    EXPECT_TRUE(View()->GetTrackButton(1)->HasButton());
    // Selecting a track of another page turns to it.
    Run([&] { View()->_SelectTrack(7); });
    EXPECT_EQ(View()->GetMenu().GetPage(), 1);
    EXPECT_TRUE(View()->GetTrackButton(2)->IsDown());
    EXPECT_NE(View()->GetTitlePicture(), nullptr);
}

// The music volume A[8] is a setting a script may write anything into: at
// either end of its field the track plays at the full scale.
TEST_F(SoundViewTest, MusicVolumesAtTheEndsOfTheirField) {
    OpenSoundView(1, {0});
    for (int volume : {INT_MAX, INT_MIN}) {
        SCOPED_TRACE(volume);
        Run([&] { game->GetConfigData()->SetConfigData(8, volume); });
        PressTrackSlot(0);
        EXPECT_EQ(View()->GetSound().GetVolumeEx(), 1000) << "opened";
        Run([&] { game->GetConfigData()->NotifyUpdate(); });
        EXPECT_EQ(View()->GetSound().GetVolumeEx(), 1000) << "the setting changed";
    }
}

TEST_F(SoundViewTest, PlayPauseAndStopThroughTheMixer) {
    OpenSoundView(3, {0, 1, 2});
    Frames(5);
    EXPECT_FALSE(Audible()) << "stopped on entry";
    EXPECT_TRUE(ButtonAt(CExecuteSoundViewScene::kPause)->IsDisable());
    PressTrackSlot(1);  // selects and plays track 1
    EXPECT_EQ(View()->GetCurrentTrack(), 1);
    EXPECT_TRUE(View()->IsPlaying());
    EXPECT_TRUE(View()->GetTrackButton(1)->IsDown());
    Frames(5);
    EXPECT_TRUE(View()->GetSound().IsPlay());
    EXPECT_TRUE(Audible());
    EXPECT_EQ(View()->GetSound().GetVolumeEx(), 800) << "the BGM volume 80 times 10";

    PressPlayer(CExecuteSoundViewScene::kPause);
    EXPECT_TRUE(View()->IsPaused());
    Frames(5);
    Audible();
    Frames(5);
    EXPECT_FALSE(Audible());
    // While paused a pressed track is opened but stays silent.
    PressTrackSlot(2);
    EXPECT_EQ(View()->GetCurrentTrack(), 2);
    Frames(5);
    EXPECT_FALSE(Audible());
    PressPlayer(CExecuteSoundViewScene::kPlay);
    EXPECT_TRUE(View()->IsPlaying());
    EXPECT_FALSE(View()->IsPaused());
    Frames(5);
    EXPECT_TRUE(Audible());

    PressPlayer(CExecuteSoundViewScene::kStop);
    EXPECT_FALSE(View()->IsPlaying());
    EXPECT_TRUE(ButtonAt(CExecuteSoundViewScene::kPause)->IsDisable());
    EXPECT_EQ(View()->GetCurrentTrack(), 2) << "the track and its title stay";
    Frames(5);
    Audible();
    Frames(5);
    EXPECT_FALSE(Audible());
}

TEST_F(SoundViewTest, AnEndedTrackRepeatsOrTheHeardTracksFollowInOrder) {
    OpenSoundView(6, {0, 2, 5}, Layout("#page_sound\n1 6\n10 10\n0 10\n60 100\n##\n"), 0.3);
    PressTrackSlot(5);
    ASSERT_EQ(View()->GetCurrentTrack(), 5);
    // Neither mode: track 5 starts again.
    Frames(40);
    EXPECT_EQ(View()->GetCurrentTrack(), 5);
    EXPECT_TRUE(View()->GetSound().IsPlay());
    // Repeat: the next heard track after 5 wraps to 0, then 2.
    PressPlayer(CExecuteSoundViewScene::kRepeat);
    EXPECT_TRUE(View()->IsRepeat());
    UntilTrackChanges(5);
    EXPECT_EQ(View()->GetCurrentTrack(), 0);
    UntilTrackChanges(0);
    EXPECT_EQ(View()->GetCurrentTrack(), 2);
    EXPECT_TRUE(Audible());
    // Random on turns repeat off.
    PressPlayer(CExecuteSoundViewScene::kRandom);
    EXPECT_TRUE(View()->IsRandom());
    EXPECT_FALSE(View()->IsRepeat());
    EXPECT_FALSE(ButtonAt(CExecuteSoundViewScene::kRepeat)->IsDown());
    PressPlayer(CExecuteSoundViewScene::kRandom);  // and clicked again, off
    EXPECT_FALSE(View()->IsRandom());
}

TEST_F(SoundViewTest, RandomPlayWalksTheShuffledOrder) {
    OpenSoundView(8, {0, 1, 2, 3, 4, 5, 6, 7}, Layout("#page_sound\n1 8\n10 10\n0 10\n60 100\n##\n"));
    PressPlayer(CExecuteSoundViewScene::kRandom);
    CExecuteSoundViewScene::ShuffleRandom().Seed(77);
    TovoGameSDK4th::Base::Math::CRandom same;
    same.Seed(77);
    DuruZudo::CSoundViewPlayList expected;
    expected.SetTrackCount(8);
    expected.Shuffle(same);
    PressPlayer(CExecuteSoundViewScene::kPlay);  // no current track: a new order, its first track
    EXPECT_EQ(View()->GetCurrentTrack(), expected.GetOrder(0));
    for (int position = 1; position < 8; ++position) {
        PressPlayer(CExecuteSoundViewScene::kNext);
        EXPECT_EQ(View()->GetCurrentTrack(), expected.GetOrder(position)) << position;
    }
    PressPlayer(CExecuteSoundViewScene::kNext);
    EXPECT_EQ(View()->GetCurrentTrack(), expected.GetOrder(0)) << "the order wraps";
    PressPlayer(CExecuteSoundViewScene::kPrev);
    EXPECT_EQ(View()->GetCurrentTrack(), expected.GetOrder(7));
}

TEST_F(SoundViewTest, PrevAndNextWithoutACurrentTrack) {
    OpenSoundView(6, {1, 4});
    PressPlayer(CExecuteSoundViewScene::kPrev);
    EXPECT_EQ(View()->GetCurrentTrack(), 4);
    EXPECT_FALSE(View()->IsPlaying()) << "selected, not played";
    Run([&] { game->_JumpSceneKind(DuruZudo::kSceneSoundView, 0, 0); });
    Frame();
    PressPlayer(CExecuteSoundViewScene::kNext);
    EXPECT_EQ(View()->GetCurrentTrack(), 1);
}

TEST_F(SoundViewTest, MoreThanOneHundredTracksAreCutToThePlayOrder) {
    OpenSoundView(130, {0, 99, 120}, Layout("#page_sound\n1 5\n10 10\n0 10\n60 100\n##\n"));
    EXPECT_EQ(View()->GetPlayList().GetTrackCount(), 100);
    EXPECT_EQ(View()->GetPlayList().GetPageCount(), 20);
    PressPlayer(CExecuteSoundViewScene::kPrev);
    EXPECT_EQ(View()->GetCurrentTrack(), 99);
    PressPlayer(CExecuteSoundViewScene::kNext);
    EXPECT_EQ(View()->GetCurrentTrack(), 0) << "track 120 lies past the order";
}

TEST_F(SoundViewTest, LeavingFadesTheTrackOut) {
    OpenSoundView(3, {0});
    PressTrackSlot(0);
    Frames(5);
    EXPECT_TRUE(Audible());
    pointer->pos = POINT{144, 102};
    Frame({0});  // the return button: the move is asked for, the track fades
    ASSERT_NE(View(), nullptr);
    EXPECT_TRUE(View()->IsLeaving());
    // The fade runs on the sound timer (every thread of the frame waits on
    // the clock meanwhile); the track is silent after its 300 ms.
    rig->RunFor(400, kClockThreads);
    Audible();
    rig->RunFor(100, kClockThreads);
    EXPECT_FALSE(Audible());
    EXPECT_FALSE(View()->GetSound().IsPlay());
    Frame();
    Frames(25);
    EXPECT_EQ(SceneId(), 0);
}

TEST_F(SoundViewTest, AMissingLayoutLeavesAnEmptyScreenThatTheCancelKeyLeaves) {
    OpenSoundView(3, {0}, "");
    EXPECT_FALSE(View()->HasLayout());
    EXPECT_FALSE(View()->GetTrackButton(0)->HasButton());
    Frame({1});
    Frames(25);
    EXPECT_EQ(SceneId(), 0);
}

}  // namespace
}  // namespace gloam::testing
