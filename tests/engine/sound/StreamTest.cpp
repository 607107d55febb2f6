#include "engine/sound/WaveSoundDSStream.h"

#include <cmath>
#include <string>

#include "SoundFixtures.h"
#include "SoundTestSupport.h"
#include "engine/sound/WaveSoundDS.h"
#include "engine/sound/WaveSoundDSStatic.h"
#include "support/LogCapture.h"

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
    // Where `whole` is heard in `captured`, once, complete, with silence
    // after it to the end; -1 (a failure) when it is not.
    static long HeardOnceThenSilence(const std::vector<int16_t>& captured, const std::vector<int16_t>& whole) {
        const long at = Find(captured, whole);
        if (at < 0 || captured.size() < at + whole.size()) {
            ADD_FAILURE() << "not heard whole";
            return -1;
        }
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), captured.begin() + at));
        EXPECT_TRUE(std::all_of(captured.begin() + at + whole.size(), captured.end(), [](int16_t v) { return v == 0; }));
        return at;
    }
};

// Tells which player a sound chose.
class ChosenPlayer : public CWaveSoundDS {
public:
    using CWaveSoundDS::CWaveSoundDS;
    bool Streams() const { return dynamic_cast<CWaveSoundDSStream*>(_Inner()) != nullptr; }
    bool DecodedWhole() const { return dynamic_cast<CWaveSoundDSStatic*>(_Inner()) != nullptr; }
};

TEST_F(StreamTest, FilesOfThreeSecondsOrMoreStreamShorterOnesAreDecodedWhole) {
    struct Case {
        const char* name;
        double seconds;
        bool streams;
    };
    const Case cases[] = {{"a.wav", 2.9, false}, {"b.wav", 2.999, false}, {"c.wav", 3.0, true},
                          {"d.wav", 3.5, true},  {"e.ogg", 2.9, false},   {"f.ogg", 3.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = static_cast<uint32_t>(std::ceil(c.seconds * 44100));
        const bool ogg = std::string(c.name).ends_with(".ogg");
        dir.Write(c.name, ogg ? soundfix::Ogg(c.seconds) : soundfix::Wave(soundfix::Ramp(frames), 2, 44100));
        ChosenPlayer sound(device);
        ASSERT_TRUE(sound.Open(Path(c.name)));
        EXPECT_NEAR(sound.GetLength(), c.seconds, 1e-9);
        EXPECT_EQ(sound.Streams(), c.streams);
        EXPECT_EQ(sound.DecodedWhole(), !c.streams);
    }
}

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
    // Every sample once, in order (two and a half laps of the ring), then silence.
    const long at = HeardOnceThenSilence(captured, whole);
    ASSERT_GE(at, 0);
    // Stopped within about 10 ms of the last sample, back at the start.
    const size_t tail = (captured.size() - at - whole.size()) / 2;
    EXPECT_LE(tail, 44100u * 25 / 1000);
    EXPECT_EQ(sound.GetCurrentPos(), 0.0);
}

// A long Ogg file whose second link is damaged beyond decoding: the stream
// plays the first link once and ends there, looping or not, with one log
// line; the decoder is not asked again (it would die in the system library).
TEST_F(StreamTest, OggStreamEndsAtDamageLoopingOrNot) {
    const std::string first = soundfix::Reserial(soundfix::Ogg(3.5), 7);
    dir.Write("first.ogg", first);
    const auto whole = soundfix::DecodeOgg(dir.Native("first.ogg"));
    dir.Write("chain.ogg", first + soundfix::DamagedCodebookOgg());
    gloam::testing::LogCapture log;
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        CWaveSoundDS sound(device);
        auto guard = StopAtExit(sound);
        ASSERT_TRUE(sound.Open(Path("chain.ogg")));
        dsound::TakeCapture();
        ASSERT_TRUE(sound.Play(loop, 0.0));
        PlayOut(sound, 15000);
        EXPECT_FALSE(sound.IsPlay());
        EXPECT_GE(HeardOnceThenSilence(dsound::TakeCapture(), whole), 0);
        EXPECT_EQ(log.Take().size(), 1u);
    }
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

// Whenever the player's restore begins, checks from another thread that the
// player's lock is free: a restore joins the feeder, and a feeder woken
// meanwhile waits for that lock before it can see that it has to stop.
class RestoreWatch : public gloam::testing::LogCapture {
public:
    explicit RestoreWatch(ISound& sound) : m_Sound(sound) {}
    ~RestoreWatch() override {
        for (std::thread& t : m_Probes) t.join();
    }
    int Restores() const { return m_Restores; }
    int HeldLocks() const { return m_Held; }

protected:
    void AddWindowLine(const char* line) override {
        LogCapture::AddWindowLine(line);
        if (std::string(line) != "CWaveSoundDSStream::Restore()") return;
        ++m_Restores;
        auto done = std::make_shared<std::promise<void>>();
        auto reached = done->get_future();
        // The probe takes the player's lock; held by the restoring thread,
        // it waits until that thread lets it go, and is joined at the end.
        m_Probes.emplace_back([this, done] {
            m_Sound.GetFileName();
            done->set_value();
        });
        if (reached.wait_for(std::chrono::seconds(5)) != std::future_status::ready) ++m_Held;
    }

private:
    ISound& m_Sound;
    std::vector<std::thread> m_Probes;
    int m_Restores = 0;
    int m_Held = 0;
};

// Lost while it drains the end of a file: a look at the sound restores it
// where it was heard and it plays out to its end; stopped instead, it stops.
// Neither the restore nor the stop holds the player's lock while it waits
// for the feeder.
TEST_F(StreamTest, LossWhileDrainingRestoresOrStopsWithoutHoldingTheLock) {
    const auto samples = soundfix::Ramp(44100 * 5);
    dir.Write("a.wav", soundfix::Wave(samples, 2, 44100));
    CWaveSoundDS sound(device);
    ASSERT_TRUE(sound.Open(Path("a.wav")));
    RestoreWatch watch(sound);
    auto guard = StopAtExit(sound);
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "restored");
        // The last two seconds fit in the first fill: a second later the
        // feeder drains, polling every 10 ms.
        ASSERT_TRUE(sound.Play(false, 3.0));
        RunFor(1300, 2);
        dsound::LoseAllBuffers();
        RunFor(100, 2);
        dsound::TakeCapture();
        if (stop) {
            EXPECT_TRUE(Drive([&] { return sound.Stop(); }));
            EXPECT_EQ(watch.Restores(), 1);
            // Still lost: the next look restores it, stopped at the start.
            EXPECT_FALSE(sound.IsPlay());
            EXPECT_EQ(watch.Restores(), 2);
            EXPECT_EQ(sound.GetCurrentPos(), 0.0);
            RunFor(100);
            const auto after = dsound::TakeCapture();
            EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int16_t v) { return v == 0; }));
            continue;
        }
        EXPECT_TRUE(sound.IsPlay());
        EXPECT_EQ(watch.Restores(), 1);
        EXPECT_NEAR(sound.GetCurrentPos(), 4.3, 0.02);
        PlayOut(sound, 5000);
        EXPECT_FALSE(sound.IsPlay());
        // The rest of the file from where it was lost, then silence.
        const auto captured = dsound::TakeCapture();
        const size_t from = static_cast<size_t>(44100 * 4.5) * 2;
        const std::vector<int16_t> rest(samples.begin() + from, samples.end());
        const long at = Find(captured, rest);
        ASSERT_GE(at, 0);
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), captured.begin() + at));
    }
    EXPECT_EQ(watch.HeldLocks(), 0);
}

}  // namespace
