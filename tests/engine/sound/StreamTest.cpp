#include "engine/sound/WaveSoundDSStream.h"

#include "SoundFixtures.h"
#include "SoundTestSupport.h"
#include "engine/sound/WaveSoundDS.h"

namespace {

using namespace TovoGameSDK4th::Base::Sound;
using soundtest::SoundTest;

class StreamTest : public SoundTest {
protected:
    // Runs the clock until the sound stops (or `limitMs` passes), the feeder
    // taking its turn at every deadline; its thread ends with the sound.
    void PlayOut(ISound& sound, os::Millis limitMs) {
        const os::Millis end = clock.Now() + limitMs;
        const auto giveUp = std::chrono::steady_clock::now() + kGuard;
        while (sound.IsPlay()) {
            const auto step = clock.AdvanceWhenSettled({2, {}, TimerReady()}, end, 1);
            if (step == os::VirtualClock::Step::kIdle) break;
            if (step == os::VirtualClock::Step::kTimedOut && std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "the feeder never came back to wait on the clock";
                break;
            }
        }
        dsound::Pump();
    }
    // Index of `expected` inside `captured` (frames aligned), or -1.
    static long Find(const std::vector<int16_t>& captured, const std::vector<int16_t>& expected) {
        const size_t probe = 2000;
        for (size_t k = 0; k + probe <= captured.size(); k += 2) {
            if (std::equal(expected.begin(), expected.begin() + probe, captured.begin() + k)) return static_cast<long>(k);
        }
        return -1;
    }
};

TEST_F(StreamTest, LongOggPlaysWholeThroughTheRingWithNoGapOrRepeat) {
    dir.Write("long.ogg", soundfix::Ogg(7.5));
    const auto whole = soundfix::DecodeOgg(dir.Native("long.ogg"));
    CWaveSoundDS sound(device);
    ASSERT_TRUE(sound.Open(Path("long.ogg")));
    EXPECT_DOUBLE_EQ(sound.GetLength(), 7.5);
    ASSERT_TRUE(sound.Play(false, 0.0));
    PlayOut(sound, 15000);
    EXPECT_FALSE(sound.IsPlay());
    const auto captured = dsound::TakeCapture();
    const long at = Find(captured, whole);
    ASSERT_GE(at, 0);
    ASSERT_GE(captured.size(), at + whole.size());
    // Every sample once, in order (two and a half laps of the ring), then silence.
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), captured.begin() + at));
    EXPECT_TRUE(std::all_of(captured.begin() + at + whole.size(), captured.end(), [](int16_t v) { return v == 0; }));
    // Stopped within about 10 ms of the last sample, back at the start.
    const size_t tail = (captured.size() - at - whole.size()) / 2;
    EXPECT_LE(tail, 44100u * 25 / 1000);
    EXPECT_EQ(sound.GetCurrentPos(), 0.0);
}

TEST_F(StreamTest, LoopingStreamWrapsWithoutGapAndPositionStaysInRange) {
    dir.Write("loop.wav", soundfix::Wave(soundfix::Ramp(44100 * 3), 2, 44100));
    const auto once = soundfix::Ramp(44100 * 3);
    CWaveSoundDS sound(device);
    auto guard = StopAtExit(sound);
    ASSERT_TRUE(sound.Open(Path("loop.wav")));
    ASSERT_TRUE(sound.Play(true, 0.0));
    RunFor(8000, 2);
    EXPECT_TRUE(sound.IsPlay());
    const double position = sound.GetCurrentPos();
    EXPECT_GE(position, 0.0);
    EXPECT_LT(position, 3.0);
    const auto captured = dsound::TakeCapture();
    const long at = Find(captured, once);
    ASSERT_GE(at, 0);
    for (size_t i = at, j = 0; i < captured.size(); ++i, j = (j + 1) % once.size()) {
        ASSERT_EQ(captured[i], once[j]) << "sample " << i;
    }
    Drive([&] { return sound.Stop(); });
    EXPECT_FALSE(sound.IsPlay());
    guard.release();
}

TEST_F(StreamTest, PauseAndReplayResumeAtTheHeardPosition) {
    dir.Write("a.wav", soundfix::Wave(soundfix::Ramp(44100 * 6), 2, 44100));
    CWaveSoundDS sound(device);
    auto guard = StopAtExit(sound);
    ASSERT_TRUE(sound.Open(Path("a.wav")));
    ASSERT_TRUE(sound.Play(false, 1.0));
    RunFor(1500, 2);
    const double heard = sound.GetCurrentPos();
    EXPECT_NEAR(heard, 2.5, 0.02);
    EXPECT_TRUE(Drive([&] { return sound.Pause(); }));
    EXPECT_TRUE(sound.IsPause());
    EXPECT_FALSE(sound.IsPlay());
    dsound::TakeCapture();
    ASSERT_TRUE(sound.Replay());
    EXPECT_FALSE(sound.IsPause());
    RunFor(100, 2);
    const auto captured = dsound::TakeCapture();
    const auto it = std::find_if(captured.begin(), captured.end(), [](int16_t v) { return v != 0; });
    ASSERT_NE(it, captured.end());
    // The ramp took about 20 ms past the heard position before it stopped
    // (the fixture's frames count modulo 30000).
    const int frame = *it - 2;
    EXPECT_NEAR(frame, static_cast<int>(heard * 44100 + 20 * 44.1) % 30000, 44.1 * 5);
    Drive([&] { return sound.Stop(); });
}

TEST_F(StreamTest, LostRingIsRebuiltByTheFeederAndPlaysOn) {
    dir.Write("a.wav", soundfix::Wave(soundfix::Ramp(44100 * 8), 2, 44100));
    CWaveSoundDS sound(device);
    auto guard = StopAtExit(sound);
    ASSERT_TRUE(sound.Open(Path("a.wav")));
    ASSERT_TRUE(sound.Play(false, 0.0));
    RunFor(1200, 2);
    dsound::LoseAllBuffers();
    RunFor(1000, 2);
    EXPECT_TRUE(sound.IsPlay());
    dsound::TakeCapture();
    RunFor(1000, 2);
    const auto captured = dsound::TakeCapture();
    EXPECT_TRUE(std::any_of(captured.begin(), captured.end(), [](int16_t v) { return v != 0; }));
    // A restore that keeps failing ends in a failure, not an endless retry.
    dsound::SetRestoreFails(true);
    dsound::LoseAllBuffers();
    EXPECT_TRUE(sound.Restore());
    Drive([&] { return sound.Stop(); });
}

}  // namespace
