// What has no DirectSound counterpart (namespace dsound): where the mixed
// sound goes, the device's capabilities, the window-focus query, and the
// pull interface through which tests and headless runs take the mix.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dsound/DSound.h"

namespace dsound {

constexpr DWORD kOutputRate = 44100;
constexpr DWORD kOutputChannels = 2;
// The write cursor leads the play cursor of a playing buffer by this much.
constexpr DWORD kWriteLeadMs = 15;

enum class Output {
    Auto,   // SDL2 audio when a device opens, else the clock
    Clock,  // no device: the mix follows the program's clock
    Pull,   // no device, no clock: the mix moves only when Render pulls it
            // (a test in the place of a sound card with a clock of its own)
};
// Applies to devices initialised afterwards.  GLOAM_AUDIO=null in the
// environment makes Auto behave as Clock.
void SetOutputMode(Output mode);
// True while the mix goes to an SDL2 audio device.
bool IsSdlOutput();

// What the next devices report and refuse (tests reach the fall-backs).
struct DeviceSettings {
    DWORD capsFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT |
                      DSCAPS_PRIMARY16BIT | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
                      DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
    DWORD maxHwMixingAllBuffers = 0;
    bool failInitialize = false;
    bool failGetCaps = false;
    bool refusePriority = false;
    bool refuseNormal = false;
};
DeviceSettings& Settings();
void ResetSettings();

// Answers whether `window` is the active window; buffers without
// DSBCAPS_GLOBALFOCUS are silent while it says no.  Null restores the
// default (the window layer's foreground window).
using FocusQuery = bool (*)(HWND window);
void SetFocusQuery(FocusQuery query);

// Pull interface.  In clock mode the mix catches up with the clock whenever a
// buffer is asked anything, and on Pump; while capturing, every mixed frame
// (interleaved left, right) is kept for TakeCapture.
void Pump();
void StartCapture();
std::vector<int16_t> TakeCapture();
void StopCapture();
// Frames mixed since the output started.
uint64_t MixedFrames();
// Mixes `frames` frames into `out` (interleaved stereo) and advances the
// playing buffers: what the SDL2 callback calls.
void Render(int16_t* out, uint32_t frames);

// Buffer loss: every secondary buffer falls silent where it stands and loses
// its samples, its status keeping the playing bits it had; Play and Lock
// answer DSERR_BUFFERLOST until Restore (which keeps failing while
// SetRestoreFails(true)) brings it back stopped.
void LoseAllBuffers();
void SetRestoreFails(bool fails);
// Live secondary buffers.
size_t BufferCount();

}  // namespace dsound
