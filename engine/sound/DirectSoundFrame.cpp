#include "engine/sound/DirectSoundFrame.h"

#include <atomic>

#include "engine/base/AppManager.h"

namespace TovoGameSDK4th::Base::Sound {
namespace {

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

CDirectSoundFrame::CDirectSoundFrame() : m_HWnd(AppFrame::GetCurrentHWnd()) {
    if (DirectSoundFrameHandler start = InitializeHandler().load()) start(m_HWnd);
}

CDirectSoundFrame::~CDirectSoundFrame() {
    if (DirectSoundFrameHandler release = ReleaseHandler().load()) release(m_HWnd);
}

}  // namespace TovoGameSDK4th::Base::Sound
