/*
 * Ties a window's sound device to the lifetime of an object. The constructor and destructor each
 * load their own handler and call the device manager when it is null, so both handlers should be
 * set before a frame is built and stay unchanged until it is gone.
 */
#include "engine/sound/DirectSoundFrame.h"

#include <atomic>

#include "engine/base/AppManager.h"
#include "engine/sound/DirectSound.h"

namespace TovoGameSDK4th::Base::Sound {
namespace {

// A static inside a function is built on first use, so it is ready even for callers that run
// during static initialization.
std::atomic<DirectSoundFrameHandler>& InitializeHandler() {
    static std::atomic<DirectSoundFrameHandler> handler{nullptr};
    return handler;
}

std::atomic<DirectSoundFrameHandler>& ReleaseHandler() {
    static std::atomic<DirectSoundFrameHandler> handler{nullptr};
    return handler;
}

}  // namespace

void SetDirectSoundFrameHandlers(DirectSoundFrameHandler initialize, DirectSoundFrameHandler release) {
    InitializeHandler() = initialize;
    ReleaseHandler() = release;
}

// The window is stored so that the destructor releases this same one, even if the thread's current
// window has changed by then. With the default manager, keep one frame per window: the destructor
// releases the window's device whichever frame started it.
CDirectSoundFrame::CDirectSoundFrame() : m_HWnd(AppFrame::GetCurrentHWnd()) {
    if (DirectSoundFrameHandler start = InitializeHandler().load()) {
        start(m_HWnd);
        return;
    }
    CDirectSoundManager::GetInstance()->Initialize(m_HWnd, nullptr);
}

CDirectSoundFrame::~CDirectSoundFrame() {
    if (DirectSoundFrameHandler release = ReleaseHandler().load()) {
        release(m_HWnd);
        return;
    }
    CDirectSoundManager::GetInstance()->Release(m_HWnd);
}

}  // namespace TovoGameSDK4th::Base::Sound
