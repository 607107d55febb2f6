// What the sound objects take from the application frame: the current
// window, its message hooks and the application's interval timer.  By default
// these are the calling thread's application's; tests may install others
// (SetSoundHost).  On a thread without an application sounds bind to no window
// and run no fades.
#pragma once

#include <cstdint>

#include "engine/base/Callback.h"
#include "engine/base/WinMsgHook.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Sound {

// The part of the application's interval timer that fades and repeats use.
class ISoundTimer {
public:
    // Runs `callback` (owned by the timer from now on) first after firstMs,
    // then every repeatMs, `count` times (0: until removed).  Returns the
    // entry's id (0 on failure).
    virtual uint32_t Add(Template::function_callback* callback, uint32_t firstMs, uint32_t repeatMs,
                         uint32_t count) = 0;
    virtual void Remove(uint32_t id) = 0;
    // Returns once the entry has been removed and its callback no longer runs.
    virtual void WaitUntilGone(uint32_t id) = 0;
    virtual ~ISoundTimer() = default;
};

// A window message hook: sees the messages of the application's windows.
using ISoundWinMsgHook = AppFrame::IWinMsgHook;

struct SSoundHost {
    HWND (*currentWindow)() = nullptr;                  // the calling thread's window
    ISoundTimer* (*currentTimer)() = nullptr;           // the calling thread's application timer
    void (*addHook)(ISoundWinMsgHook* hook) = nullptr;  // the calling thread's application
    void (*removeHook)(ISoundWinMsgHook* hook) = nullptr;
};

// Installs the connections (any left null does nothing); returns the previous.
// The default host is the calling thread's application (ApplicationSoundHost).
SSoundHost SetSoundHost(const SSoundHost& host);
SSoundHost ApplicationSoundHost();
HWND GetSoundWindow();
ISoundTimer* GetSoundTimer();
void AddSoundWinMsgHook(ISoundWinMsgHook* hook);
void RemoveSoundWinMsgHook(ISoundWinMsgHook* hook);

}  // namespace TovoGameSDK4th::Base::Sound
