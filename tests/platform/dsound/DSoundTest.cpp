/*
 * Exercises a DirectSound implementation through its COM-style interface, comparing mixed samples,
 * cursors, status flags and error codes with values worked out by hand. Most tests share a fixture
 * whose virtual clock drives the mixer: a test fills a buffer, plays it, advances the clock, then
 * reads the captured interleaved 16-bit stereo output. The last test uses no fixture and lets
 * SDL's audio thread pull the mix in real time. Output mode, settings, capture and focus query are
 * global to the sound code, so setup and cleanup put them back around the tests.
 */
#include "platform/dsound/DSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/dsound/DSoundControl.h"
#include "platform/os/Clock.h"
#include "support/TempDir.h"

namespace {

// The handle is only passed on and compared in these tests, so a number cast to a pointer is
// enough and no window has to exist.
HWND FakeWindow(uintptr_t n) { return reinterpret_cast<HWND>(n); }

// Derives the dependent fields so that they agree: 44100 Hz, 2 channels and 16 bits give a 4-byte
// frame and 176400 bytes per second.
WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits) {
    const WORD align = static_cast<WORD>(channels * bits / 8);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// Gives each test an initialized device at priority level for window 1, with capture already
// running. Tests release the buffers they make; the device is released in TearDown.
class DSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The output mode is chosen before the device is created and initialized, so that mixing
        // follows the virtual clock and sample counts are exact.
        dsound::SetOutputMode(dsound::Output::Clock);
        dsound::ResetSettings();
        ASSERT_EQ(CoCreateDirectSound(&device), S_OK);
        ASSERT_EQ(device->Initialize(nullptr), S_OK);
        ASSERT_EQ(device->SetCooperativeLevel(FakeWindow(1), DSSCL_PRIORITY), S_OK);
        dsound::StartCapture();
    }
    void TearDown() override {
        dsound::StopCapture();
        device->Release();
        // The focus query and settings are global and would otherwise reach into the next test.
        dsound::SetFocusQuery(nullptr);
        dsound::ResetSettings();
    }
    // The caller owns the returned buffer and must release it. The check is an EXPECT because
    // gtest's ASSERT macros return without a value and cannot be used in a function that returns
    // one.
    IDirectSoundBuffer* Make(const WAVEFORMATEX& format, DWORD bytes,
                             DWORD flags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_GLOBALFOCUS) {
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), flags, bytes, 0, &format};
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), S_OK);
        return buffer;
    }
    // Fills a 16-bit stereo buffer with a constant frame.
    static void Fill(IDirectSoundBuffer* b, DWORD bytes, int16_t left, int16_t right) {
        void* p1 = nullptr;
        DWORD s1 = 0;
        // A lock that starts at 0 and covers no more than the buffer cannot wrap, so the second
        // part is passed as null. An ASSERT here leaves only Fill, not the calling test.
        ASSERT_EQ(b->Lock(0, bytes, &p1, &s1, nullptr, nullptr, 0), S_OK);
        auto* s = static_cast<int16_t*>(p1);
        for (DWORD i = 0; i < s1 / 4; ++i) {
            s[i * 2] = left;
            s[i * 2 + 1] = right;
        }
        ASSERT_EQ(b->Unlock(p1, s1, nullptr, 0), S_OK);
    }
    // Returns just the samples mixed since the last take, two per frame. 10 ms at 44100 Hz gives
    // 441 frames, or 882 values.
    std::vector<int16_t> Advance(os::Millis ms) {
        clock.Advance(ms);
        return dsound::TakeCapture();
    }

    // Declared before scoped, which takes its address, so the clock is built first and destroyed
    // last. Both exist before SetUp runs.
    os::VirtualClock clock{1000};
    os::ScopedClock scoped{&clock};
    IDirectSound* device = nullptr;
};

TEST_F(DSoundTest, MixesSampleExactAndAdvancesCursorsByMixedFrames) {
    const WAVEFORMATEX f = Pcm(44100, 2, 16);
    IDirectSoundBuffer* b = Make(f, 44100 * 4);
    Fill(b, 44100 * 4, 1234, -4321);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), S_OK);
    const auto out = Advance(100);
    // 100 ms at 44100 Hz is 4410 frames. The buffer holds a full second, so the loop does not wrap
    // here.
    ASSERT_EQ(out.size(), 4410u * 2);
    for (size_t i = 0; i < out.size(); i += 2) {
        ASSERT_EQ(out[i], 1234);
        ASSERT_EQ(out[i + 1], -4321);
    }
    DWORD play = 0, write = 0;
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), S_OK);
    EXPECT_EQ(play, 4410u * 4);
    // While playing, the write cursor leads the play cursor by kWriteLeadMs. Adding 999 before
    // dividing rounds the lead up to a whole frame, and only then is it turned into bytes, so the
    // cursor stays on a frame boundary.
    EXPECT_EQ(write, play + (44100 * dsound::kWriteLeadMs + 999) / 1000 * 4);
    // Stop keeps the position; Play resumes from it.
    ASSERT_EQ(b->Stop(), S_OK);
    Advance(50);
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), S_OK);
    EXPECT_EQ(play, 4410u * 4);
    // A stopped buffer has no lead: both cursors coincide.
    EXPECT_EQ(write, play);
    b->Play(0, 0, 0);
    Advance(10);
    ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), S_OK);
    EXPECT_EQ(play, (4410u + 441u) * 4);
    b->Release();
}

TEST_F(DSoundTest, SaturatesAndFollowsVolumeAndPanCurves) {
    const WAVEFORMATEX f = Pcm(44100, 2, 16);
    IDirectSoundBuffer* a = Make(f, 4410 * 4);
    IDirectSoundBuffer* b = Make(f, 4410 * 4);
    Fill(a, 4410 * 4, 30000, -30000);
    Fill(b, 4410 * 4, 30000, -30000);
    a->Play(0, 0, DSBPLAY_LOOPING);
    b->Play(0, 0, DSBPLAY_LOOPING);
    auto out = Advance(1);
    // The two buffers add up to 60000 and -60000, which must clamp to the 16-bit limits instead of
    // wrapping round.
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
    b->Stop();
    struct Case {
        LONG volume, pan;
        // Volume and pan are hundredths of a decibel, so the gain is 10^(value/2000): -600 gives
        // 10^-0.3, about 0.501. A positive pan weakens the left side and a negative one the right:
        // 2000 is 20 dB, a factor of 0.1. The -10000 end is expected as silence.
        double left, right;
    } cases[] = {{-600, 0, std::pow(10.0, -0.3), std::pow(10.0, -0.3)},
                 {0, 2000, 0.1, 1.0},
                 {0, -4000, 1.0, 0.01},
                 {-10000, 0, 0.0, 0.0},
                 {0, 10000, 0.0, 1.0}};
    for (const Case& c : cases) {
        ASSERT_EQ(a->SetVolume(c.volume), S_OK);
        ASSERT_EQ(a->SetPan(c.pan), S_OK);
        out = Advance(1);
        // The first frame after the change is compared, so a new volume or pan must apply at once.
        // The tolerance of 1 leaves room for rounding.
        EXPECT_NEAR(out[0], 30000 * c.left, 1.0) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[1], -30000 * c.right, 1.0) << c.volume << " " << c.pan;
    }
    // Volume can only attenuate, so 0 is its maximum; pan ends at -10000 and 10000. Both calls go
    // one step past a limit.
    EXPECT_EQ(a->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(a->SetPan(-10001), DSERR_INVALIDPARAM);
    a->Release();
    b->Release();
}

TEST_F(DSoundTest, RefusesFormatsAndControlsItDoesNotOffer) {
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, 4000, 0, nullptr};
    IDirectSoundBuffer* b = nullptr;
    // Each entry has one thing wrong: three channels, 24 bits, a rate too high, a rate too low,
    // and a format tag other than WAVE_FORMAT_PCM. The derived fields are consistent, so they
    // cannot be the cause of the refusal.
    const WAVEFORMATEX bad[] = {Pcm(44100, 3, 16), Pcm(44100, 2, 24), Pcm(96000, 2, 16), Pcm(7999, 1, 8),
                                WAVEFORMATEX{3, 2, 44100, 352800, 8, 32, 0}};
    for (const WAVEFORMATEX& f : bad) {
        desc.lpwfxFormat = &f;
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &b, nullptr), DSERR_BADFORMAT);
    }
    // 16-bit mono at 22.05 kHz is resampled; an odd size is cut to whole frames.
    const WAVEFORMATEX mono = Pcm(22050, 1, 16);
    // 1001 bytes become 500 frames of 2 bytes, so the lock of 1001 below fails and the one of 1000
    // succeeds. Pan and frequency control were not requested, so even reading the frequency or
    // setting a centred pan is refused.
    b = Make(mono, 1001, DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS);
    EXPECT_EQ(b->SetFrequency(44100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(b->SetPan(0), DSERR_CONTROLUNAVAIL);
    DWORD freq = 0;
    EXPECT_EQ(b->GetFrequency(&freq), DSERR_CONTROLUNAVAIL);
    void* p1 = nullptr;
    DWORD s1 = 0;
    EXPECT_EQ(b->Lock(0, 1001, &p1, &s1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    ASSERT_EQ(b->Lock(0, 1000, &p1, &s1, nullptr, nullptr, 0), S_OK);
    // A constant signal makes the expected output independent of how resampling fills in values
    // between source frames.
    for (DWORD i = 0; i < s1 / 2; ++i) static_cast<int16_t*>(p1)[i] = 16384;
    b->Unlock(p1, s1, nullptr, 0);
    b->Play(0, 0, 0);
    const auto out = Advance(10);
    ASSERT_EQ(out.size(), 441u * 2);
    EXPECT_EQ(out[0], 16384);
    // Index 881 is the right sample of the last of 441 frames, which shows that mono reaches both
    // channels for the whole span.
    EXPECT_EQ(out[881], 16384);
    DWORD play = 0;
    b->GetCurrentPosition(&play, nullptr);
    // 441 output frames use up 220.5 source frames at half the rate. The cursor counts whole ones:
    // 220 * 2 bytes = 440.
    EXPECT_EQ(play, 440u);
    // 8-bit samples are centred on 128.
    const WAVEFORMATEX mono8 = Pcm(44100, 1, 8);
    IDirectSoundBuffer* c = Make(mono8, 100, DSBCAPS_GLOBALFOCUS);
    ASSERT_EQ(c->Lock(0, 100, &p1, &s1, nullptr, nullptr, 0), S_OK);
    std::memset(p1, 128 + 64, s1);
    c->Unlock(p1, s1, nullptr, 0);
    // b still has source frames left. Playing both would sum to 32768 and clamp, hiding the value
    // expected from c.
    b->Stop();
    c->Play(0, 0, 0);
    // 192 lies 64 above the centre, and scaling 8 bits to 16 multiplies by 256, giving 16384.
    EXPECT_EQ(Advance(1)[0], 64 * 256);
    c->Release();
    b->Release();
}

TEST_F(DSoundTest, LockWrapsInTwoPartsAndPositionsAreWholeFrames) {
    IDirectSoundBuffer* b = Make(Pcm(44100, 2, 16), 400);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD s1 = 0, s2 = 0;
    // Of the 200 bytes, 100 fit between offset 300 and the end at 400; the other 100 continue at
    // offset 0. That puts the second pointer 300 bytes below the first.
    ASSERT_EQ(b->Lock(300, 200, &p1, &s1, &p2, &s2, 0), S_OK);
    EXPECT_EQ(s1, 100u);
    EXPECT_EQ(s2, 100u);
    EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 300);
    b->Unlock(p1, s1, p2, s2);
    // Offset 7 lies inside the second 4-byte frame and is rounded down to 4. An offset equal to
    // the buffer size is already out of range.
    ASSERT_EQ(b->SetCurrentPosition(7), S_OK);
    DWORD play = 0;
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 4u);
    EXPECT_EQ(b->SetCurrentPosition(400), DSERR_INVALIDPARAM);
    b->Release();
}

TEST_F(DSoundTest, OnceBufferStopsAtItsEndLoopingOneWraps) {
    IDirectSoundBuffer* once = Make(Pcm(44100, 2, 16), 441 * 4);
    IDirectSoundBuffer* loop = Make(Pcm(44100, 2, 16), 441 * 4);
    Fill(once, 441 * 4, 100, 100);
    Fill(loop, 441 * 4, 10, 10);
    once->Play(0, 0, 0);
    loop->Play(0, 0, DSBPLAY_LOOPING);
    // 25 ms is 1102.5 frames, of which 1102 are mixed. Each buffer lasts 441 frames, so frame 440
    // is the last with both (100 + 10) and frame 441 holds the looping one alone.
    const auto out = Advance(25);
    EXPECT_EQ(out[440 * 2], 110);
    EXPECT_EQ(out[441 * 2], 10);
    DWORD status = 0, play = 0;
    once->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    once->GetCurrentPosition(&play, nullptr);
    // A buffer that has run out leaves its cursor at the end, equal to the buffer size, and does
    // not rewind to 0.
    EXPECT_EQ(play, 441u * 4);
    loop->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    loop->GetCurrentPosition(&play, nullptr);
    // 1102 frames are two full turns of 441 plus 220, so the cursor stands at byte 880.
    EXPECT_EQ(play, (1102u % 441u) * 4);
    once->Release();
    loop->Release();
}

TEST_F(DSoundTest, LostBuffersRefuseWorkUntilRestored) {
    IDirectSoundBuffer* b = Make(Pcm(44100, 2, 16), 4000);
    IDirectSoundBuffer* ended = Make(Pcm(44100, 2, 16), 100);  // 25 frames: over in 1 ms
    Fill(b, 4000, 5, 5);
    b->Play(0, 0, DSBPLAY_LOOPING);
    ended->Play(0, 0, 0);
    // The clock is advanced directly, leaving this millisecond of non-zero samples in the capture.
    // The TakeCapture further down discards it, so that the silence check sees only output mixed
    // after the loss.
    clock.Advance(1);
    DWORD before = 0;
    b->GetCurrentPosition(&before, nullptr);
    dsound::LoseAllBuffers();
    dsound::SetRestoreFails(true);
    // A lost buffer tells what it was doing when it was lost, and stands:
    // silent, its play cursor where the loss found it.
    DWORD status = 0;
    ASSERT_EQ(b->GetStatus(&status), S_OK);
    EXPECT_EQ(status, DSBSTATUS_BUFFERLOST | DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    ASSERT_EQ(ended->GetStatus(&status), S_OK);
    // This buffer had finished before the loss, so no playing flag goes with the lost one.
    EXPECT_EQ(status, DSBSTATUS_BUFFERLOST);
    dsound::TakeCapture();
    const auto lost = Advance(10);
    EXPECT_EQ(lost.size(), 441u * 2);
    EXPECT_TRUE(std::all_of(lost.begin(), lost.end(), [](int16_t v) { return v == 0; }));
    DWORD after = 0;
    b->GetCurrentPosition(&after, nullptr);
    EXPECT_EQ(after, before);
    void* p1 = nullptr;
    DWORD s1 = 0;
    EXPECT_EQ(b->Lock(0, 4, &p1, &s1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Restore(), DSERR_BUFFERLOST);
    dsound::SetRestoreFails(false);
    EXPECT_EQ(b->Restore(), S_OK);
    // Restored, it stands stopped until played again.
    ASSERT_EQ(b->GetStatus(&status), S_OK);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), S_OK);
    // The samples went with the loss.
    EXPECT_EQ(Advance(2)[0], 0);
    b->Release();
    ended->Release();
}

// Has static storage, so the focus query's lambda can read it without a capture and the test can
// switch focus between two advances.
bool g_Active = false;

TEST_F(DSoundTest, BuffersWithoutGlobalFocusAreSilentWhileTheirWindowIsInactive) {
    // Only window 1 can be active, the one SetUp gave the device. A buffer is therefore judged by
    // its own device's window.
    dsound::SetFocusQuery([](HWND w) { return g_Active && w == FakeWindow(1); });
    IDirectSoundBuffer* local = Make(Pcm(44100, 2, 16), 4000, DSBCAPS_CTRLVOLUME);
    IDirectSoundBuffer* global = Make(Pcm(44100, 2, 16), 4000, DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS);
    Fill(local, 4000, 1, 1);
    Fill(global, 4000, 100, 100);
    local->Play(0, 0, DSBPLAY_LOOPING);
    global->Play(0, 0, DSBPLAY_LOOPING);
    g_Active = false;
    EXPECT_EQ(Advance(1)[0], 100);
    g_Active = true;
    // Both are heard now: 100 from the global buffer plus 1 from the local one.
    EXPECT_EQ(Advance(1)[0], 101);
    // The silent buffer still advanced.
    DWORD a = 0, b = 0;
    local->GetCurrentPosition(&a, nullptr);
    global->GetCurrentPosition(&b, nullptr);
    EXPECT_EQ(a, b);
    local->Release();
    global->Release();
}

TEST_F(DSoundTest, DeviceRefusalsAndPrimaryBuffer) {
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(device->GetCaps(&caps), S_OK);
    EXPECT_NE(caps.dwFlags & DSCAPS_SECONDARY16BIT, 0u);
    // A primary buffer is described with size 0 and no format; its format is set afterwards with
    // SetFormat. It accepts Play only with the looping flag.
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME, 0, 0, nullptr};
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &primary, nullptr), S_OK);
    const WAVEFORMATEX f = Pcm(44100, 2, 16);
    EXPECT_EQ(primary->SetFormat(&f), S_OK);
    EXPECT_EQ(primary->Play(0, 0, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), S_OK);
    primary->Release();
    EXPECT_EQ(dsound::BufferCount(), 0u);

    // The switch affects later requests for priority level only; the fixture's device already
    // holds it. Normal level is still granted, but not before Initialize has been called.
    dsound::Settings().refusePriority = true;
    IDirectSound* second = nullptr;
    CoCreateDirectSound(&second);
    EXPECT_EQ(second->SetCooperativeLevel(FakeWindow(2), DSSCL_NORMAL), DSERR_UNINITIALIZED);
    ASSERT_EQ(second->Initialize(nullptr), S_OK);
    EXPECT_EQ(second->SetCooperativeLevel(FakeWindow(2), DSSCL_PRIORITY), DSERR_ALLOCATED);
    EXPECT_EQ(second->SetCooperativeLevel(FakeWindow(2), DSSCL_NORMAL), S_OK);
    second->Release();
    dsound::Settings().failInitialize = true;
    CoCreateDirectSound(&second);
    EXPECT_EQ(second->Initialize(nullptr), DSERR_NODRIVER);
    // An object whose Initialize failed still holds its reference and has to be released.
    second->Release();
}

// The SDL output: SDL's own audio thread pulls the mix through the real
// callback (its dummy driver plays nothing but asks for sound at a sound
// card's pace), and the program's clock takes no part: it stands still here.
TEST(DSoundSdlOutput, SdlAudioThreadPullsTheMixThroughTheCallback) {
    // Both variables are in place before the Auto mode is chosen and the device initialized, after
    // which the SDL output must be in use.
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    ScopedEnv output("GLOAM_AUDIO", "sdl");
    os::VirtualClock clock{0};
    os::ScopedClock scoped{&clock};
    dsound::SetOutputMode(dsound::Output::Auto);
    IDirectSound* device = nullptr;
    ASSERT_EQ(CoCreateDirectSound(&device), S_OK);
    ASSERT_EQ(device->Initialize(nullptr), S_OK);
    EXPECT_TRUE(dsound::IsSdlOutput());
    ASSERT_EQ(device->SetCooperativeLevel(FakeWindow(1), DSSCL_NORMAL), S_OK);
    // A quarter of a second whose frames tell their number, played once.
    constexpr DWORD kFrames = 11025;
    const WAVEFORMATEX format = Pcm(44100, 2, 16);
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS, kFrames * 4, 0, &format};
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &b, nullptr), S_OK);
    void* p1 = nullptr;
    DWORD s1 = 0;
    ASSERT_EQ(b->Lock(0, kFrames * 4, &p1, &s1, nullptr, nullptr, 0), S_OK);
    auto* frames = static_cast<int16_t*>(p1);
    for (DWORD i = 0; i < kFrames; ++i) {
        // Values start at 1 so that no frame can be mistaken for silence, and the right side is
        // the negated left so that swapped channels would show. The largest, 11025, fits in 16
        // bits.
        frames[i * 2] = static_cast<int16_t>(i + 1);
        frames[i * 2 + 1] = static_cast<int16_t>(-static_cast<int>(i + 1));
    }
    ASSERT_EQ(b->Unlock(p1, s1, nullptr, 0), S_OK);
    // Capture starts before Play so that the first frame cannot be missed. Silence already being
    // pulled may come ahead of it.
    dsound::StartCapture();
    ASSERT_EQ(b->Play(0, 0, 0), S_OK);
    // Until the card has taken all of it and a callback's worth of silence
    // after it (a hang guard only: it takes about a third of a second).
    std::vector<int16_t> out;
    // Uses real time, because the virtual clock never moves in this test.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The status starts as playing so that the body runs at least once. The size limit is (11025 +
    // 2048) * 2 = 26146 samples.
    for (DWORD status = DSBSTATUS_PLAYING; (status & DSBSTATUS_PLAYING) != 0 || out.size() < (kFrames + 2048) * 2;) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the audio thread took " << out.size() / 2 << " frames";
        std::this_thread::yield();
        const auto more = dsound::TakeCapture();
        out.insert(out.end(), more.begin(), more.end());
        ASSERT_EQ(b->GetStatus(&status), S_OK);
    }
    EXPECT_EQ(clock.Now(), 0u);
    // Silence, every frame once and in order, silence.
    const auto first = std::find_if(out.begin(), out.end(), [](int16_t v) { return v != 0; });
    ASSERT_NE(first, out.end());
    const size_t at = static_cast<size_t>(first - out.begin());
    // The first non-zero value must be a left sample, so its index is even; an odd one would mean
    // the channels had slipped. The size check that follows keeps the indexing below in bounds.
    ASSERT_EQ(at % 2, 0u);
    ASSERT_GE(out.size(), at + kFrames * 2);
    for (DWORD i = 0; i < kFrames; ++i) {
        ASSERT_EQ(out[at + i * 2], static_cast<int16_t>(i + 1)) << "frame " << i;
        ASSERT_EQ(out[at + i * 2 + 1], static_cast<int16_t>(-static_cast<int>(i + 1))) << "frame " << i;
    }
    EXPECT_TRUE(std::all_of(out.begin() + at + kFrames * 2, out.end(), [](int16_t v) { return v == 0; }));
    DWORD play = 0;
    ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), S_OK);
    EXPECT_EQ(play, kFrames * 4);
    dsound::StopCapture();
    b->Release();
    device->Release();
    EXPECT_FALSE(dsound::IsSdlOutput());
    // The mode outlives this test, so it goes back to the clock-driven output that the fixture
    // also selects.
    dsound::SetOutputMode(dsound::Output::Clock);
}

}  // namespace
