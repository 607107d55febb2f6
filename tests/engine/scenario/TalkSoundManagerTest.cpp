// The talk sound manager on the sound layer with the virtual clock: the
// volume rules of the settings per channel and voice type, fades, the
// faded-out state, what a save records and restores, the range of channel
// and slot numbers, and the loader thread.  Volumes are read back from the
// sound objects (the 0..1000 scale and the buffers' hundredths of a decibel),
// positions from the buffers' play cursors.
#include "engine/scenario/TalkSoundManager.h"

#include <sys/resource.h>

#include <chrono>
#include <cerrno>
#include <climits>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

#include "engine/scenario/TalkMsgTask.h"
#include "tests/engine/sound/SoundFixtures.h"
#include "tests/engine/sound/SoundTestSupport.h"

namespace {

using DuruZudo::CConfigData;
using DuruZudo::CTalkSoundManager;
using DuruZudo::MSG_INFO;
using DuruZudo::TalkSoundManagerData;
using TovoGameSDK4th::Base::Sound::CSoundEx;
using TovoGameSDK4th::Base::Sound::VolumeExToHundredths;
namespace Thread = TovoGameSDK4th::Base::Thread;

class TalkSoundTest : public soundtest::SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        dir.Write("cfg/voice_type.ini", "#type 1\nkon\n##\n#type 2\nmio\n##\n");
        // Constant samples: 1 s of music, 0.2 s of effect, voices of 0.5 s.
        const auto constant = [](double seconds) {
            return soundfix::Wave(std::vector<int16_t>(static_cast<size_t>(seconds * 44100) * 2, 10000), 2, 44100);
        };
        dir.Write("bgm/loop.wav", constant(1.0));
        dir.Write("se/short.wav", constant(0.2));
        for (const char* voice : {"voice/kon_01.wav", "voice/mio_01.wav", "voice/xx_01.wav"}) {
            dir.Write(voice, constant(0.5));
        }
        cwd = std::make_unique<ScopedCurrentDirectory>(dir.Path());
        config = std::make_unique<CConfigData>();
        config->ResetSystemValues();
    }
    void TearDown() override {
        // Releasing playing sounds ramps them down on the clock.
        Drive([&] {
            manager.reset();
            return true;
        });
        config.reset();
        cwd.reset();
        SoundTest::TearDown();
    }
    CTalkSoundManager& Manager() {
        if (manager == nullptr) manager = std::make_unique<CTalkSoundManager>(config.get());
        return *manager;
    }
    // Moves the clock until the loader has opened every queued sound (the
    // loader and the timer are the threads on the clock).
    void WaitForLoader() {
        const auto giveUp = std::chrono::steady_clock::now() + kGuard;
        while (Manager().CountWaitingPreloads() > 0) {
            if (clock.AdvanceWhenSettled({2, {}, TimerReady()}, clock.Now() + 5, 100) ==
                os::VirtualClock::Step::kIdle) {
                std::this_thread::yield();
            }
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "the loader never opened its queue";
                return;
            }
        }
    }
    // The clock's waiters: the timer and the loader.
    void Run(os::Millis ms) { RunFor(ms, 2); }
    int VolumeEx(int channel, int slot) {
        CSoundEx* sound = Manager().GetSound(channel, slot);
        return sound != nullptr ? sound->GetVolumeEx() : -1;
    }

    std::unique_ptr<ScopedCurrentDirectory> cwd;
    std::unique_ptr<CConfigData> config;
    std::unique_ptr<CTalkSoundManager> manager;
};

TEST_F(TalkSoundTest, VolumeRulesOfEachChannel) {
    const struct {
        int channel;
        const char* file;
        int percent;
        int music, effects, voice, characterVolume, type;
        int effective;
    } cases[] = {
        {0, "bgm\\loop.wav", 100, 80, 100, 80, 100, 0, 80},
        {0, "bgm\\loop.wav", 50, 80, 100, 80, 100, 0, 40},
        {1, "se\\short.wav", 70, 80, 100, 80, 100, 0, 70},
        {1, "se\\short.wav", 33, 80, 50, 80, 100, 0, 16},
        // The voice volume, then the character's voice volume of the type.
        {2, "voice\\kon_01.wav", 100, 80, 100, 80, 50, 1, 40},
        {2, "voice\\mio_01.wav", 90, 80, 100, 80, 100, 2, 72},
        {2, "voice\\xx_01.wav", 100, 80, 100, 80, 100, 0, 80},
        {2, "voice\\kon_01.wav", 33, 80, 100, 70, 30, 1, 6},
        {2, "voice\\mio_01.wav", 100, 80, 100, 80, 0, 2, 0},
    };
    for (const auto& c : cases) {
        config->SetBgmVolume(c.music);
        config->SetSeVolume(c.effects);
        config->SetVoiceVolume(c.voice);
        config->SetCharacterVoiceVolume(c.type, c.characterVolume);
        ASSERT_TRUE(Manager().Load(c.channel, 3, c.file)) << c.file;
        ASSERT_TRUE(Manager().SetVolume(c.channel, 3, c.percent));
        EXPECT_EQ(Manager().GetEffectiveVolume(c.channel, 3), c.effective) << c.file << " " << c.percent;
        EXPECT_EQ(VolumeEx(c.channel, 3), c.effective * 10) << c.file;
        EXPECT_EQ(Manager().GetSound(c.channel, 3)->GetVolume(), VolumeExToHundredths(c.effective * 10)) << c.file;
        config->SetCharacterVoiceVolume(c.type, 100);
    }
}

// A scenario's voice volume and pan may be any number: the products
// saturate instead of overflowing.
TEST_F(TalkSoundTest, MessageVoiceOfHugeVolumeAndPanSaturates) {
    using Base = DuruZudo::ITalkMsgTaskBase;
    config->SetVoiceVolume(80);
    config->SetCharacterVoiceVolume(1, 50);
    MSG_INFO message;
    message.voiceFile = "voice\\kon_01.wav";
    message.voiceType = config->GetVoiceType(message.voiceFile);
    for (const auto& [percent, volume] : {std::pair{INT_MAX, 107374180}, std::pair{INT_MIN, -107374180}}) {
        message.param[0] = percent;
        EXPECT_EQ(Base::VoiceVolume(config.get(), message), volume) << percent;
    }
    message.param[1] = INT_MIN;
    DuruZudo::CTalkMsgTask task(config.get());
    task.SetMessage(message);
    task.PlayVoice();
    EXPECT_TRUE(task.IsVoicePlaying());
    Drive([&] {
        task.StopVoice();
        return true;
    });
    config->SetCharacterVoiceVolume(1, 100);
}

// A scenario's voice slot p0 = 29 reaches the manager as slot 30: every
// number outside the channels and slots is refused and nothing is written.
TEST_F(TalkSoundTest, ChannelsAndSlotsOutOfRangeAreRefused) {
    const std::pair<int, int> outside[] = {{2, 30}, {0, 30}, {3, 0}, {-1, 5}, {1, -1}, {2, 1000000}, {100, 29}};
    for (auto [channel, slot] : outside) {
        CTalkSoundManager& m = Manager();
        EXPECT_FALSE(m.Load(channel, slot, "voice\\kon_01.wav")) << channel << "/" << slot;
        m.Preload(channel, slot, "voice\\kon_01.wav");
        EXPECT_EQ(m.GetPreloadCount(), 0u);
        EXPECT_FALSE(m.SetVolume(channel, slot, 100));
        EXPECT_FALSE(m.FadeVolume(channel, slot, 100, 100));
        EXPECT_FALSE(m.SetPan(channel, slot, 50));
        EXPECT_FALSE(m.FadePan(channel, slot, 50, 100));
        EXPECT_FALSE(m.Play(channel, slot, 0, 0, 0.0));
        EXPECT_FALSE(m.Stop(channel, slot, 0));
        EXPECT_FALSE(m.IsPlay(channel, slot));
        EXPECT_EQ(m.GetSound(channel, slot), nullptr);
        m.ReleaseSlot(channel, slot);
        m.ReleaseChannel(channel);
    }
    EXPECT_FALSE(Manager().StopChannel(3, 0));
    EXPECT_FALSE(Manager().StopChannel(-1, 0));
    // The record is untouched: it saves like a fresh one.
    TovoGameSDK4th::Base::File::CArchive fresh(true), after(true);
    TalkSoundManagerData().Serialize(fresh);
    Manager().GetData().Serialize(after);
    EXPECT_EQ(after.GetBuffer(), fresh.GetBuffer());
    // The last slot of the voice channel is a slot like the others.
    EXPECT_TRUE(Manager().Load(2, 29, "voice\\kon_01.wav"));
    EXPECT_TRUE(Manager().SetVolume(2, 29, 100));
    EXPECT_EQ(Manager().GetData().sounds[2][29].fileName, "voice\\kon_01.wav");
}

TEST_F(TalkSoundTest, EmptySlotsRecordTheirValuesAndAnswerFalse) {
    EXPECT_FALSE(Manager().SetVolume(1, 7, 60));
    EXPECT_FALSE(Manager().SetPan(1, 7, -30));
    EXPECT_FALSE(Manager().Play(1, 7, 0, 0, 0.0));
    const TalkSoundManagerData data = Manager().GetData();
    EXPECT_EQ(data.sounds[1][7].volume, 60);
    EXPECT_EQ(data.sounds[1][7].pan, -30);
    EXPECT_DOUBLE_EQ(data.sounds[1][7].position, 0.0);
}

TEST_F(TalkSoundTest, FadesFollowTheClock) {
    ASSERT_TRUE(Manager().Load(0, 0, "bgm\\loop.wav"));
    ASSERT_TRUE(Manager().SetVolume(0, 0, 100));
    ASSERT_TRUE(Manager().Play(0, 0, 0, 0, 0.0));
    auto stop = StopAtExit(*Manager().GetSound(0, 0));
    EXPECT_EQ(VolumeEx(0, 0), 800);
    ASSERT_TRUE(Manager().FadeVolume(0, 0, 50, 600));
    EXPECT_EQ(Manager().GetData().sounds[0][0].volume, 50);
    Run(300);
    EXPECT_LT(VolumeEx(0, 0), 800);
    EXPECT_GT(VolumeEx(0, 0), 400);
    Run(400);
    EXPECT_EQ(VolumeEx(0, 0), 400);

    ASSERT_TRUE(Manager().FadePan(0, 0, -100, 300));
    Run(400);
    EXPECT_EQ(Manager().GetSound(0, 0)->GetPanEx(), -1000);
    ASSERT_TRUE(Manager().SetPan(0, 0, 40));
    EXPECT_EQ(Manager().GetSound(0, 0)->GetPanEx(), 400);
}

// After FadeOutAll the slots stay silent through settings changes until
// ApplyVolumeAll fades them back to their volumes.
TEST_F(TalkSoundTest, FadedOutSlotsStaySilentUntilApplied) {
    ASSERT_TRUE(Manager().Load(0, 0, "bgm\\loop.wav"));
    ASSERT_TRUE(Manager().Load(2, 1, "voice\\kon_01.wav"));
    ASSERT_TRUE(Manager().SetVolume(0, 0, 100));
    ASSERT_TRUE(Manager().SetVolume(2, 1, 100));
    ASSERT_TRUE(Manager().Play(0, 0, 0, 0, 0.0));
    auto stop = StopAtExit(*Manager().GetSound(0, 0));
    Manager().FadeOutAll(300);
    EXPECT_TRUE(Manager().IsFadedOut());
    Run(400);
    EXPECT_EQ(VolumeEx(0, 0), 0);
    EXPECT_EQ(VolumeEx(2, 1), 0);
    EXPECT_TRUE(Manager().IsPlay(0, 0));

    config->SetBgmVolume(60);
    config->NotifyUpdate();
    EXPECT_EQ(VolumeEx(0, 0), 0);
    ASSERT_TRUE(Manager().SetVolume(0, 0, 100));
    EXPECT_EQ(VolumeEx(0, 0), 0);

    Manager().ApplyVolumeAll(300);
    EXPECT_FALSE(Manager().IsFadedOut());
    Run(150);
    EXPECT_GT(VolumeEx(0, 0), 0);
    EXPECT_LT(VolumeEx(0, 0), 600);
    Run(250);
    EXPECT_EQ(VolumeEx(0, 0), 600);
    EXPECT_EQ(VolumeEx(2, 1), 800);
    // Settings apply at once again.
    config->SetBgmVolume(40);
    config->NotifyUpdate();
    EXPECT_EQ(VolumeEx(0, 0), 400);
}

TEST_F(TalkSoundTest, OnlyLoopsAreRecordedAsPlayingWithTheirPosition) {
    ASSERT_TRUE(Manager().Load(1, 0, "se\\short.wav"));
    ASSERT_TRUE(Manager().Load(0, 1, "bgm\\loop.wav"));
    ASSERT_TRUE(Manager().Play(1, 0, 3, 0, 0.0));
    ASSERT_TRUE(Manager().Play(0, 1, 0, 0, 0.0));
    auto stop = StopAtExit(*Manager().GetSound(0, 1));
    Run(250);
    TalkSoundManagerData data = Manager().GetData();
    EXPECT_FALSE(data.sounds[1][0].playing);
    EXPECT_TRUE(data.sounds[0][1].playing);
    EXPECT_EQ(data.sounds[0][1].fileName, "bgm\\loop.wav");
    EXPECT_NEAR(data.sounds[0][1].position, 0.25, 0.02);
    EXPECT_DOUBLE_EQ(data.sounds[0][5].position, 0.0);
    // The effect finished its three plays: its position is what the sound
    // object reports for it.
    Run(600);
    data = Manager().GetData();
    EXPECT_FALSE(Manager().IsPlay(1, 0));
    EXPECT_DOUBLE_EQ(data.sounds[1][0].position, Manager().GetSound(1, 0)->GetCurrentPos());
    ASSERT_TRUE(Drive([&] { return Manager().Stop(0, 1, 0); }));
    EXPECT_FALSE(Manager().GetData().sounds[0][1].playing);
}

// A restored save restarts its looping sounds where they stood, with a fade
// of 500 ms; the others are loaded with their volume and pan, silent.
TEST_F(TalkSoundTest, SetDataRestartsLoopsAtTheirPositionWithAFade) {
    TalkSoundManagerData saved;
    saved.sounds[0][2] = {};
    saved.sounds[0][2].playing = true;
    saved.sounds[0][2].fileName = "bgm\\loop.wav";
    saved.sounds[0][2].volume = 100;
    saved.sounds[0][2].pan = -50;
    saved.sounds[0][2].position = 0.5;
    saved.sounds[1][3].fileName = "se\\short.wav";
    saved.sounds[1][3].volume = 70;
    saved.sounds[1][3].pan = 20;
    ASSERT_TRUE(Manager().Load(2, 4, "voice\\kon_01.wav"));

    Drive([&] {
        Manager().SetData(saved);
        return true;
    });
    EXPECT_EQ(Manager().GetSound(2, 4), nullptr);
    CSoundEx* music = Manager().GetSound(0, 2);
    ASSERT_NE(music, nullptr);
    auto stop = StopAtExit(*music);
    EXPECT_TRUE(music->IsPlay());
    EXPECT_TRUE(music->IsLoop());
    EXPECT_EQ(music->GetPanEx(), -500);
    EXPECT_LT(music->GetVolumeEx(), 800);
    EXPECT_NEAR(music->GetCurrentPos(), 0.5, 0.02);
    Run(250);
    EXPECT_GT(music->GetVolumeEx(), 0);
    EXPECT_LT(music->GetVolumeEx(), 800);
    Run(350);
    EXPECT_EQ(music->GetVolumeEx(), 800);
    EXPECT_NEAR(music->GetCurrentPos(), 0.1, 0.02);  // 0.5 + 0.6 in a 1 s loop

    CSoundEx* effect = Manager().GetSound(1, 3);
    ASSERT_NE(effect, nullptr);
    EXPECT_FALSE(effect->IsPlay());
    EXPECT_EQ(effect->GetVolumeEx(), 700);
    EXPECT_EQ(effect->GetPanEx(), 200);
    const TalkSoundManagerData again = Manager().GetData();
    EXPECT_TRUE(again.sounds[0][2].playing);
    EXPECT_FALSE(again.sounds[1][3].playing);
    EXPECT_EQ(again.sounds[1][3].volume, 70);
    EXPECT_TRUE(again.sounds[2][4].fileName.empty());
}

// The loader opens queued sounds on its own thread at the lowest priority;
// Load takes the sound it opened for the same channel, slot and file.
TEST_F(TalkSoundTest, LoaderThreadOpensPreloads) {
    CTalkSoundManager& m = Manager();
    EXPECT_EQ(m.GetPriority(), Thread::THREAD_PRIORITY_LOWEST);
    m.Preload(2, 1, "voice\\kon_01.wav");
    m.Preload(2, 1, "voice\\kon_01.wav");
    m.Preload(1, 4, "se\\short.wav");
    EXPECT_EQ(m.GetPreloadCount(), 2u);
    WaitForLoader();
    EXPECT_EQ(m.CountWaitingPreloads(), 0u);
    const DWORD loader = m.GetLastLoaderThread();
    EXPECT_EQ(loader, m.GetThreadId());
    EXPECT_NE(loader, Thread::GetCurrentThreadId());
    errno = 0;
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(loader)), 6);

    // Taken as the loader left it: the file is no longer needed.
    std::filesystem::remove(dir.Path() + "/voice/kon_01.wav");
    EXPECT_TRUE(m.Load(2, 1, "voice\\kon_01.wav"));
    ASSERT_NE(m.GetSound(2, 1), nullptr);
    EXPECT_DOUBLE_EQ(m.GetSound(2, 1)->GetLength(), 0.5);
    EXPECT_EQ(m.GetPreloadCount(), 1u);
    // A file queued for another slot is opened here; its entry stays.
    EXPECT_TRUE(m.Load(1, 5, "se\\short.wav"));
    EXPECT_EQ(m.GetPreloadCount(), 1u);
    m.ReleasePreloads();
    EXPECT_EQ(m.GetPreloadCount(), 0u);
    EXPECT_FALSE(m.Load(2, 2, "voice\\kon_01.wav"));
    EXPECT_NE(m.GetSound(2, 2), nullptr);
    EXPECT_FALSE(m.Play(2, 2, 1, 0, 0.0));
}

TEST_F(TalkSoundTest, WithoutALoaderThreadTheOwnerOpensTheQueue) {
    CTalkSoundManager::SetLoaderThreads(false);
    CTalkSoundManager& m = Manager();
    CTalkSoundManager::SetLoaderThreads(true);
    EXPECT_FALSE(m.IsRunning());
    m.Preload(2, 1, "voice\\kon_01.wav");
    m.Preload(1, 4, "se\\short.wav");
    m.Preload(1, 5, "se\\missing.wav");
    RunFor(50, 1);  // the timer alone waits on the clock
    EXPECT_EQ(m.CountWaitingPreloads(), 3u) << "nothing is opened behind the owner's back";
    m.LoadQueued();
    EXPECT_EQ(m.CountWaitingPreloads(), 0u);
    EXPECT_EQ(m.GetLastLoaderThread(), Thread::GetCurrentThreadId());
    std::filesystem::remove(dir.Path() + "/voice/kon_01.wav");
    EXPECT_TRUE(m.Load(2, 1, "voice\\kon_01.wav")) << "taken as the owner opened it";
    EXPECT_EQ(m.GetPreloadCount(), 2u);
    CTalkSoundManager later(config.get());
    EXPECT_TRUE(later.IsRunning()) << "managers made afterwards have their thread again";
}

// The message voice: audible only with the voice volume and the
// character's voice volume both set; its volume on the 0..1000 scale.
TEST_F(TalkSoundTest, MessageVoiceVolumeAndAudibility) {
    using Base = DuruZudo::ITalkMsgTaskBase;
    const struct {
        const char* file;
        int percent, voice, character, type;
        bool audible;
        int volume;
    } cases[] = {
        {"voice\\kon_01.wav", 100, 80, 50, 1, true, 400},
        {"voice\\kon_01.wav", 90, 70, 30, 1, true, 180},
        {"voice\\mio_01.wav", 100, 0, 100, 2, false, 0},
        {"voice\\mio_01.wav", 100, 80, 0, 2, false, 0},
        {"", 100, 80, 100, 0, false, 800},
    };
    for (const auto& c : cases) {
        config->SetVoiceVolume(c.voice);
        config->SetCharacterVoiceVolume(c.type, c.character);
        MSG_INFO message;
        message.voiceFile = c.file;
        message.voiceType = config->GetVoiceType(c.file);
        message.param[0] = c.percent;
        message.param[1] = -40;
        EXPECT_EQ(Base::IsVoiceAudible(config.get(), c.file), c.audible) << c.file;
        EXPECT_EQ(Base::VoiceVolume(config.get(), message), c.volume) << c.file;

        DuruZudo::CTalkMsgTask task(config.get());
        task.SetMessage(message);
        EXPECT_EQ(task.HasVoice(), c.audible);
        task.PlayVoice();
        EXPECT_EQ(task.IsVoicePlaying(), c.audible) << c.file;
        if (c.audible) {
            EXPECT_EQ(task.GetVoice().GetVolumeEx(), c.volume);
            EXPECT_EQ(task.GetVoice().GetPanEx(), -400);
            Drive([&] {
                task.StopVoice();
                return true;
            });
        }
        config->SetCharacterVoiceVolume(c.type, 100);
    }
}

}  // namespace
