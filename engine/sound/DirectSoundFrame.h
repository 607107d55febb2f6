// The sound device of one window for the lifetime of a frame object: made
// when the frame is built and released when it goes (CDirectSoundManager).
// Tests may replace the start and release with SetDirectSoundFrameHandlers.
#pragma once

#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Sound {

using DirectSoundFrameHandler = void (*)(HWND window);

// Both null: the sound device manager (the default).
void SetDirectSoundFrameHandlers(DirectSoundFrameHandler initialize, DirectSoundFrameHandler release);

class CDirectSoundFrame {
public:
    // Starts the sound device of the calling thread's window.
    CDirectSoundFrame();
    // Releases it.
    virtual ~CDirectSoundFrame();
    CDirectSoundFrame(const CDirectSoundFrame&) = delete;
    CDirectSoundFrame& operator=(const CDirectSoundFrame&) = delete;

    HWND GetHWnd() const { return m_HWnd; }

private:
    HWND m_HWnd;
};

}  // namespace TovoGameSDK4th::Base::Sound
