#include "engine/sound/SoundEx.h"

#include <climits>
#include <cmath>

#include "SoundFixtures.h"
#include "SoundTestSupport.h"
#include "engine/sound/WaveSoundDS.h"

namespace {

using namespace TovoGameSDK4th::Base::Sound;
using soundtest::SoundTest;

TEST(SoundCurves, VolumeAndPanFollowTheReferenceValues) {
    const std::pair<int, int> volume[] = {{0, -10000}, {1, -8996}, {10, -6529}, {50, -4308}, {100, -3319},
                                          {250, -2002}, {500, -1001}, {800, -322}, {999, -1}, {1000, 0}};
    for (auto [v, h] : volume) EXPECT_EQ(VolumeExToHundredths(v), h) << v;
    const std::pair<int, int> pan[] = {{0, 0}, {1, 1}, {10, 14}, {100, 152}, {500, 1001}, {900, 3319},
                                       {999, 8996}, {1000, 10000}};
    for (auto [p, h] : pan) {
        EXPECT_EQ(PanExToHundredths(p), h) << p;
        EXPECT_EQ(PanExToHundredths(-p), -h) << -p;
    }
}

// Volumes and pans come from scenarios as any int: beyond the full scale
// they are the full scale, the most negative int included.
TEST(SoundCurves, ValuesBeyondTheFullScaleAreTheFullScale) {
    for (int v : {1001, INT_MAX, -1001, INT_MIN}) EXPECT_EQ(VolumeExToHundredths(v), 0) << v;
    for (int p : {1001, INT_MAX}) EXPECT_EQ(PanExToHundredths(p), 10000) << p;
    for (int p : {-1001, INT_MIN}) EXPECT_EQ(PanExToHundredths(p), -10000) << p;
}

class SoundExTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        // 0.5 s of a constant 10000 on both sides.
        dir.Write("c.wav", soundfix::Wave(std::vector<int16_t>(44100, 10000), 2, 44100));
    }
    // Frames (left channel) captured since the last call.
    std::vector<int16_t> Left() {
        const auto both = dsound::TakeCapture();
        std::vector<int16_t> left;
        for (size_t i = 0; i < both.size(); i += 2) left.push_back(both[i]);
        return left;
    }
    static size_t Count(const std::vector<int16_t>& v, int16_t value) {
        return static_cast<size_t>(std::count(v.begin(), v.end(), value));
    }
    // A sample as the mixer gives it at a volume of the 0..1000 scale: the
    // volume's hundredths of a decibel as a gain in Q16.
    static int16_t Heard(int sample, int volume) {
        const long gain = std::lround(std::pow(10.0, VolumeExToHundredths(volume) / 2000.0) * 65536);
        return static_cast<int16_t>((sample * gain) >> 16);
    }
};

TEST_F(SoundExTest, VolumeAndPanRoundTripThroughTheCurves) {
    CSoundEx sound;
    EXPECT_FALSE(sound.SetVolumeEx(500));
    EXPECT_EQ(sound.GetVolumeEx(), 0);
    ASSERT_TRUE(sound.Open(Path("c.wav")));
    EXPECT_DOUBLE_EQ(sound.GetLength(), 0.5);
    const int volumes[] = {0, 1, 10, 500, 999, 1000};
    for (int v : volumes) {
        ASSERT_TRUE(sound.SetVolumeEx(v));
        EXPECT_EQ(sound.GetVolume(), VolumeExToHundredths(v));
        EXPECT_EQ(sound.GetVolumeEx(), v);
    }
    const int pans[] = {-1000, -500, -1, 0, 7, 900, 1000};
    for (int p : pans) {
        ASSERT_TRUE(sound.SetPanEx(p));
        EXPECT_EQ(sound.GetPan(), PanExToHundredths(p));
        EXPECT_EQ(sound.GetPanEx(), p);
    }
    EXPECT_FALSE(sound.SetFrequency(22050));
}

TEST_F(SoundExTest, PlayCountsAndLooping) {
    CSoundEx sound;
    auto guard = StopAtExit(sound);
    ASSERT_TRUE(sound.Open(Path("c.wav")));
    Left();
    ASSERT_TRUE(sound.PlayEx(3, 0.0));
    RunFor(2000);
    EXPECT_FALSE(sound.IsPlay());
    // Three plays of 22050 frames, the repeat polling a millisecond at most.
    auto left = Left();
    EXPECT_EQ(Count(left, 10000), 3u * 22050);
    EXPECT_EQ(timer.Count(), 0u);
    for (int count : {0, -5}) {
        ASSERT_TRUE(sound.PlayEx(count, 0.0));
        RunFor(1600);
        EXPECT_TRUE(sound.IsPlay());
        EXPECT_TRUE(sound.IsLoop());
        EXPECT_EQ(Count(Left(), 0), 0u);
        Drive([&] { return sound.Stop(); });
        Left();
    }
}

TEST_F(SoundExTest, FadeOutRunsItsDurationThenStopsSilent) {
    CSoundEx sound;
    auto guard = StopAtExit(sound);
    ASSERT_TRUE(sound.Open(Path("c.wav")));
    ASSERT_TRUE(sound.PlayEx(0, 0.0));
    RunFor(100);
    Left();
    ASSERT_TRUE(sound.FadeOut(1500));
    RunFor(1400);
    EXPECT_TRUE(sound.IsPlay());
    auto left = Left();
    // Falling all along: each value is at most the one before.
    EXPECT_TRUE(std::is_sorted(left.rbegin(), left.rend()));
    EXPECT_LT(left.back(), 10000 / 10);
    RunFor(200);
    EXPECT_FALSE(sound.IsPlay());
    EXPECT_EQ(sound.GetVolumeEx(), 0);
    // The fade's last steps, 15 ms apiece (the first from 1400 ms only to its
    // end at 1405), then silence from the last one on, 1510 ms after the
    // fade began: the stop's ramp starts from silence.
    left = Left();
    std::vector<std::pair<int16_t, size_t>> runs;
    for (int16_t v : left) {
        if (runs.empty() || runs.back().first != v) runs.emplace_back(v, 0);
        ++runs.back().second;
    }
    std::vector<int16_t> steps;
    for (int volume = 80; volume > 0; volume -= 10) steps.push_back(Heard(10000, volume));
    steps.push_back(0);
    ASSERT_EQ(runs.size(), steps.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].first, steps[i]) << "step " << i;
        const double ms = i == 0 ? 5 : (i + 1 < runs.size() ? 15 : 90);
        EXPECT_NEAR(static_cast<double>(runs[i].second), ms * 44.1, 1.0) << "step " << i;
    }
    ASSERT_TRUE(sound.Play(false, 0.0));
    RunFor(50);
    left = Left();
    EXPECT_EQ(Count(left, 0), left.size());
}

TEST_F(SoundExTest, FadeInReachesThePreviousVolumeAndPauseFreezesIt) {
    CSoundEx sound;
    auto guard = StopAtExit(sound);
    ASSERT_TRUE(sound.Open(Path("c.wav")));
    ASSERT_TRUE(sound.SetVolumeEx(800));
    ASSERT_TRUE(sound.FadeIn(0, 3000, 0.0));
    EXPECT_EQ(sound.GetVolumeEx(), 0);
    RunFor(1000);
    const int middle = sound.GetVolumeEx();
    EXPECT_GT(middle, 0);
    EXPECT_LT(middle, 800);
    ASSERT_TRUE(Drive([&] { return sound.Pause(); }));
    RunFor(2000);
    EXPECT_EQ(sound.GetVolumeEx(), middle);
    ASSERT_TRUE(sound.Replay());
    RunFor(2500);
    EXPECT_EQ(sound.GetVolumeEx(), 800);
    EXPECT_EQ(timer.Count(), 0u);
    EXPECT_TRUE(sound.IsLoop());
}

TEST_F(SoundExTest, SetVolumeDuringAFadeEndsIt) {
    CSoundEx sound;
    auto guard = StopAtExit(sound);
    ASSERT_TRUE(sound.Open(Path("c.wav")));
    ASSERT_TRUE(sound.PlayEx(0, 0.0));
    sound.FadeVolume(100, 3000);
    sound.FadePan(-1000, 3000);
    RunFor(500);
    ASSERT_TRUE(sound.SetVolume(-500));
    EXPECT_EQ(sound.GetVolume(), -500);
    RunFor(3000);
    EXPECT_EQ(sound.GetVolume(), -500);
    EXPECT_EQ(sound.GetPanEx(), -1000);
    EXPECT_EQ(timer.Count(), 0u);
}

TEST_F(SoundExTest, StaticSoundPausesAndStopsAtItsPosition) {
    CSoundEx sound;
    auto guard = StopAtExit(sound);
    ASSERT_TRUE(sound.Open(Path("c.wav")));
    EXPECT_FALSE(sound.Replay());
    ASSERT_TRUE(sound.SetVolume(-600));
    ASSERT_TRUE(sound.Play(true, 0.25));
    RunFor(100);
    EXPECT_NEAR(sound.GetCurrentPos(), 0.35, 0.001);
    ASSERT_TRUE(Drive([&] { return sound.Pause(); }));
    EXPECT_TRUE(sound.IsPause());
    const double paused = sound.GetCurrentPos();
    EXPECT_NEAR(paused, 0.37, 0.002);
    RunFor(100);
    EXPECT_EQ(sound.GetCurrentPos(), paused);
    ASSERT_TRUE(sound.Replay());
    EXPECT_TRUE(sound.IsPlay());
    // The stop ramp gives the caller's volume back for the next play.
    ASSERT_TRUE(Drive([&] { return sound.Stop(); }));
    EXPECT_EQ(sound.GetVolume(), -600);
    EXPECT_EQ(sound.GetCurrentPos(), 0.0);
}

// A lost buffer falls silent where it stands; the next look at the sound
// restores it: decoded anew, at the lost position, playing again when it was
// playing (also when DirectSound cannot restore the old buffer's memory and
// the sound moves to a new one), paused or stopped when it was.
TEST_F(SoundExTest, LostStaticBufferComesBackAsItWas) {
    CSoundEx sound;
    auto guard = StopAtExit(sound);
    ASSERT_TRUE(sound.Open(Path("c.wav")));
    for (bool restoreFails : {false, true}) {
        SCOPED_TRACE(restoreFails ? "DirectSound's restore fails" : "DirectSound restores");
        ASSERT_TRUE(sound.Play(true, 0.0));
        RunFor(100);
        dsound::SetRestoreFails(restoreFails);
        dsound::LoseAllBuffers();
        Left();
        RunFor(50);
        const auto lost = Left();
        EXPECT_EQ(lost.size(), 50u * 441 / 10);
        EXPECT_EQ(Count(lost, 0), lost.size());
        EXPECT_TRUE(sound.IsPlay());
        EXPECT_NEAR(sound.GetCurrentPos(), 0.1, 0.001);
        RunFor(100);
        EXPECT_EQ(Count(Left(), 10000), 100u * 441 / 10);
        EXPECT_NEAR(sound.GetCurrentPos(), 0.2, 0.001);
        ASSERT_TRUE(Drive([&] { return sound.Stop(); }));
        dsound::SetRestoreFails(false);
    }
    // Paused when lost: paused when restored, and Replay goes on from there.
    ASSERT_TRUE(sound.Play(false, 0.0));
    RunFor(100);
    ASSERT_TRUE(Drive([&] { return sound.Pause(); }));
    const double paused = sound.GetCurrentPos();
    dsound::LoseAllBuffers();
    EXPECT_FALSE(sound.IsPlay());
    EXPECT_TRUE(sound.IsPause());
    EXPECT_NEAR(sound.GetCurrentPos(), paused, 0.0001);
    Left();
    ASSERT_TRUE(sound.Replay());
    RunFor(10);
    EXPECT_EQ(Count(Left(), 10000), 441u);
    // Stopped when lost: stopped when restored.
    ASSERT_TRUE(Drive([&] { return sound.Stop(); }));
    dsound::LoseAllBuffers();
    EXPECT_FALSE(sound.IsPlay());
    EXPECT_FALSE(sound.IsPause());
    Left();
    RunFor(10);
    EXPECT_EQ(Count(Left(), 0), 441u);
}

TEST_F(SoundExTest, ClosingTheDeviceClosesItsSounds) {
    CWaveSoundDS first(device), second(device);
    ASSERT_TRUE(first.Open(Path("c.wav")));
    ASSERT_TRUE(second.Open(Path("c.wav")));
    CWaveSoundDSManager::GetInstance()->CloseAll(device);
    EXPECT_EQ(first.GetFileName(), "");
    EXPECT_EQ(second.GetFileName(), "");
    EXPECT_EQ(dsound::BufferCount(), 0u);
    CWaveSoundDS third(device);
    EXPECT_TRUE(third.Open(Path("c.wav")));
    CWaveSoundDSManager::GetInstance()->CloseAll(device);
    EXPECT_EQ(third.GetFileName(), "");
}

}  // namespace
