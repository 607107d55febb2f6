/*
 * Makes devices and buffers for made-up window handles and checks what is left after the driver
 * refuses something. The manager keeps one device per window, a buffer is made on a device, and
 * the controls a buffer gets come from CDirectSoundConfig, whose values are shared by the whole
 * process. The refusals are chosen through dsound::Settings and have to be set before Initialize,
 * where they take effect. Time is a virtual clock, so sound comes out only as far as a test moves
 * it.
 */
#include "engine/sound/DirectSound.h"

#include <gtest/gtest.h>

#include "engine/sound/DirectSoundBuffer.h"
#include "platform/dsound/DSoundControl.h"
#include "platform/os/Clock.h"
#include "platform/os/ShiftJis.h"
#include "support/LogCapture.h"

namespace {

using namespace TovoGameSDK4th::Base::Sound;

// The handle is only a number used as a key; no window stands behind it.
HWND Window(uintptr_t n) { return reinterpret_cast<HWND>(n); }

class DirectSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        dsound::SetOutputMode(dsound::Output::Clock);
        dsound::ResetSettings();
    }
    void TearDown() override {
        // Runs after every test, also after those that already released window 1 or never gave it
        // a device. A device left registered would make the next test's Initialize fail.
        CDirectSoundManager::GetInstance()->Release(Window(1));
        dsound::ResetSettings();
        // A temporary object is enough, since the setting outlives it. One test turns global focus
        // off, and the next must not inherit that.
        CDirectSoundConfig().SetGlobalFocus(true);
    }
    // Declared before `scoped`, so the clock is still there when the scope that points to it ends.
    os::VirtualClock clock{0};
    os::ScopedClock scoped{&clock};
};

TEST_F(DirectSoundTest, OneDevicePerWindowWithAPlayingPrimaryBuffer) {
    CDirectSoundManager* manager = CDirectSoundManager::GetInstance();
    ASSERT_TRUE(manager->Initialize(Window(1), nullptr));
    CDirectSound* device = manager->Find(Window(1));
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->GetPrimaryBuffer(), nullptr);
    uint32_t status = 0;
    EXPECT_EQ(device->GetPrimaryBuffer()->GetStatus(&status), 1);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // A second Initialize for the same window is refused and leaves the first device in place, as
    // the next line shows.
    EXPECT_FALSE(manager->Initialize(Window(1), nullptr));
    EXPECT_EQ(manager->Find(Window(1)), device);
    EXPECT_EQ(manager->Find(Window(2)), nullptr);
}

TEST_F(DirectSoundTest, RefusedPriorityFallsBackToNormalWithoutPrimary) {
    dsound::Settings().refusePriority = true;
    ASSERT_TRUE(CDirectSoundManager::GetInstance()->Initialize(Window(1), nullptr));
    CDirectSound* device = CDirectSoundManager::GetInstance()->Find(Window(1));
    EXPECT_EQ(device->GetPrimaryBuffer(), nullptr);
    CDirectSoundBuffer buffer(device);
    // Two channels of 16 bits make a frame of 4 bytes, and 44100 frames a second make 176400
    // bytes.
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    EXPECT_TRUE(buffer.Create(&format, 4000, false));
    // The buffer was valid until here. A failed Create does not keep the former one: the calls
    // that follow find no buffer.
    EXPECT_FALSE(buffer.Create(nullptr, 4000, false));
    EXPECT_FALSE(buffer.IsValid());
    EXPECT_FALSE(buffer.SetVolume(0));
    EXPECT_EQ(buffer.Play(false), 0);
    // A failed device is not registered.
    dsound::Settings().refuseNormal = true;
    // Priority is still refused from above, so with the normal level refused as well no level is
    // left to fall back to.
    EXPECT_FALSE(CDirectSoundManager::GetInstance()->Initialize(Window(2), nullptr));
    EXPECT_EQ(CDirectSoundManager::GetInstance()->Find(Window(2)), nullptr);
}

// A device that does not start is released and not registered: the window
// has no device, and a sound opened on it fails.
TEST_F(DirectSoundTest, ADeviceThatDoesNotStartIsReleasedAndNotRegistered) {
    dsound::Settings().failInitialize = true;
    gloam::testing::LogCapture log;
    EXPECT_FALSE(CDirectSoundManager::GetInstance()->Initialize(Window(3), nullptr));
    EXPECT_EQ(CDirectSoundManager::GetInstance()->Find(Window(3)), nullptr);
    const auto lines = log.Take();
    // The inner step logs first and the constructor after it, so one failure gives two lines in
    // this order.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], SJIS("CDirectSound::_Initialize() Initializeに失敗しました"));
    EXPECT_EQ(lines[1], SJIS("CDirectSound::CDirectSound() DirectSound作成に失敗しました"));
    // Made without the manager, so the object itself can be examined: it exists with no interface,
    // and each call on it or on a buffer made from it has to fail cleanly.
    CDirectSound device(Window(4), nullptr);
    EXPECT_EQ(device.GetInterface(), nullptr);
    EXPECT_EQ(device.GetPrimaryBuffer(), nullptr);
    EXPECT_FALSE(device.SetCooperativeLevel(DSSCL_NORMAL));
    CDirectSoundBuffer none(&device);
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    EXPECT_FALSE(none.Create(&format, 4000, false));
    // Once the device starts again, so does the window's.
    dsound::Settings().failInitialize = false;
    EXPECT_TRUE(CDirectSoundManager::GetInstance()->Initialize(Window(3), nullptr));
    // TearDown releases window 1 only, so this one has to be released here.
    CDirectSoundManager::GetInstance()->Release(Window(3));
}

TEST_F(DirectSoundTest, HardwareMixingNeedsMoreThanSixteenBuffers) {
    // Sixteen is still off and seventeen is on. Each round releases the device again, because
    // Initialize refuses a window that has one and would not look at the new count.
    const std::pair<DWORD, bool> cases[] = {{16, false}, {17, true}, {0, false}};
    for (auto [buffers, on] : cases) {
        dsound::Settings().maxHwMixingAllBuffers = buffers;
        ASSERT_TRUE(CDirectSoundManager::GetInstance()->Initialize(Window(1), nullptr));
        EXPECT_EQ(CDirectSoundConfig().IsHardwareMixing(), on) << buffers;
        CDirectSoundManager::GetInstance()->Release(Window(1));
    }
}

TEST_F(DirectSoundTest, ConfigDecidesTheBufferControls) {
    ASSERT_TRUE(CDirectSoundManager::GetInstance()->Initialize(Window(1), nullptr));
    CDirectSound* device = CDirectSoundManager::GetInstance()->Find(Window(1));
    CDirectSoundConfig config;
    EXPECT_TRUE(config.IsEnablePan());
    EXPECT_FALSE(config.IsEnableFrequency());
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    CDirectSoundBuffer buffer(device);
    ASSERT_TRUE(buffer.Create(&format, 4410, false));
    EXPECT_TRUE(buffer.SetPan(-300));
    EXPECT_FALSE(buffer.SetFrequency(11025));
    // Without global focus the buffer is silent while its window is not active.
    config.SetGlobalFocus(false);
    dsound::SetFocusQuery([](HWND) { return false; });
    CDirectSoundBuffer local(device);
    // This buffer is made after the change of focus setting, so its controls follow the new value.
    ASSERT_TRUE(local.Create(&format, 4410, false));
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t s1 = 0, s2 = 0;
    ASSERT_EQ(local.Lock(0, 4410, &p1, &s1, &p2, &s2), 1);
    // Loud samples in the buffer: silence in the output can then come only from the focus rule,
    // not from the data.
    std::fill_n(static_cast<int16_t*>(p1), s1 / 2, int16_t{1000});
    local.Unlock(p1, s1, p2, s2);
    dsound::StartCapture();
    local.Play(true);
    clock.Advance(10);
    const auto out = dsound::TakeCapture();
    dsound::StopCapture();
    // The query is shared by the whole process and would otherwise mute later tests too.
    dsound::SetFocusQuery(nullptr);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
    // all_of is true for an empty range, so without this check a capture of nothing would pass as
    // silence.
    EXPECT_FALSE(out.empty());
}

}  // namespace
