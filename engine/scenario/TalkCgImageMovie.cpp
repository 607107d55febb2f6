/*
 * Streams a movie into a texture and draws its current frame as a picture. Load opens the file and
 * starts playback, Draw fetches whatever frame texture exists at that moment, and OnMessage pauses
 * or resumes the same movie object from window messages. The message hook lasts from constructor
 * to destructor, so messages can arrive before Load.
 */
#include "engine/scenario/TalkCgImageMovie.h"

#include "engine/base/AppBase.h"
#include "engine/base/AppManager.h"
#include "engine/base/DataValue.h"
#include "engine/base/Matrix.h"
#include "engine/base/Window.h"
#include "engine/scenario/ConfigData.h"
#include "platform/window/WinUser.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;
namespace AppFrame = TovoGameSDK4th::Base::AppFrame;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture;

namespace {

constexpr int kMovieVolumeIndex = 9;

// Whether the calling thread's application has a window that is not minimised.
bool WindowShown() {
    AppFrame::IAppBase* app = AppFrame::GetCurrentApp();
    AppFrame::IWindow* window = app != nullptr ? app->GetWindow() : nullptr;
    return window != nullptr && !window->IsIconic();
}

}  // namespace

// The window is remembered so that the destructor unhooks with the same handle, even if the
// current window has changed by then.
CTalkCgImageMovie::CTalkCgImageMovie() : m_HookedWindow(AppFrame::GetCurrentHWnd()) {
    AppFrame::AddWinMsgHook(this, m_HookedWindow);
}

CTalkCgImageMovie::~CTalkCgImageMovie() {
    AppFrame::RemoveWinMsgHook(this, m_HookedWindow);
    m_Movie.Stop();
    m_Movie.Stop();
    m_Movie.Close();
}

bool CTalkCgImageMovie::Load(const std::string& fileName) {
    m_Movie.Open(fileName);
    // Without a config, 100 stands in for the stored volume.
    const int volume = GetConfig() != nullptr ? GetConfig()->GetConfigData(kMovieVolumeIndex) : 100;
    m_Movie.SetVolumeEx(TovoGameSDK4th::Base::DataValue::Mul(volume, 10));
    m_Movie.SetPanEx(0);
    m_Movie.Play();
    return true;
}

void CTalkCgImageMovie::Draw() {
    CD3DTexture* frame = m_Movie.GetTexture();
    if (frame == nullptr || !frame->IsCreated()) return;
    const SIZE size = frame->GetSize();
    if (size.cx == 800 && size.cy == 600) {
        frame->Draw(0.0f, 0.0f, 0xffffffffu);
        return;
    }
    // The factor is fixed, not fitted to the canvas: a 400 x 300 frame covers 500 x 375.
    D3DMATRIX scaling;
    Math::MatrixScaling(&scaling, 1.25f, 1.25f, 0.0f);
    const ScopedLinearFilter filter;
    frame->DrawTransformed(&scaling, 0.0f, 0.0f, 0xffffffffu);
}

LRESULT CTalkCgImageMovie::OnMessage(HWND, UINT message, WPARAM wparam, LPARAM) {
    // No graph means there is no movie to pause or resume.
    if (m_Movie.GetGraph() == nullptr) return 0;
    const bool minimised = message == WM_SIZE && wparam == SIZE_MINIMIZED;
    const bool deactivated = message == WM_ACTIVATE && wparam == 0;
    if (minimised || deactivated) {
        if (!m_Movie.IsPause()) m_Movie.Pause();
        return 0;
    }
    // For a minimised window the high word of wparam is nonzero, so its deactivation passes the
    // zero test above; WindowShown keeps that message from restarting playback.
    if (message == WM_ACTIVATE && WindowShown() && m_Movie.IsPause()) m_Movie.Play();
    return 0;
}

}  // namespace DuruZudo
