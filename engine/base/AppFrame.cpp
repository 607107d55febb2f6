/*
 * Forwards the frame's calls to the application and window of the thread that built it. The
 * constructor registers the frame with the application manager, binds to the thread's application
 * and asks its window once which colour depths it can show. MainLoop then drives the application's
 * Update until it returns false. Without an application the calls do nothing or return false or 0,
 * so MainLoop ends at once.
 */
#include "engine/base/AppFrame.h"

#include "engine/base/AppBase.h"
#include "engine/base/AppManager.h"
#include "platform/os/Clock.h"

namespace TovoGameSDK4th::Base::AppFrame {

CAppFrame::CAppFrame() {
    RegisterFrame(this);
    _Bind();
    IWindow* window = m_App != nullptr ? m_App->GetWindow() : nullptr;
    if (window == nullptr) return;
    m_CanFullScreen16 = window->CanFullScreen(16);
    m_CanFullScreen24 = window->CanFullScreen(24);
    m_CanFullScreen32 = window->CanFullScreen(32);
}

CAppFrame::~CAppFrame() { UnregisterFrame(this); }

// Both lookups go by the calling thread, so this must run on the application's own thread or one
// attached to it.
void CAppFrame::_Bind() {
    m_App = GetCurrentApp();
    m_HWnd = GetCurrentHWnd();
}

void CAppFrame::MainLoop() {
    while (Update()) os::Sleep(20);
}

void CAppFrame::Run() {
    // Binds again, since the application or window may have been registered after construction;
    // the depth flags are not asked for again.
    _Bind();
    MainLoop();
}

void CAppFrame::Close() {
    if (m_App != nullptr) m_App->Close();
}

void CAppFrame::CloseNoConfirm() {
    if (m_App != nullptr) m_App->CloseNoConfirm();
}

bool CAppFrame::Update() { return m_App != nullptr && m_App->Update(); }

void CAppFrame::Quit() {
    if (m_App != nullptr) m_App->Quit();
}

bool CAppFrame::SetFullScreen(int bpp) {
    IWindow* window = m_App != nullptr ? m_App->GetWindow() : nullptr;
    return window != nullptr && window->SetFullScreen(bpp);
}

bool CAppFrame::CanFullScreen(int bpp) {
    switch (bpp) {
        // Depth 0 stands for windowed mode, which needs no support from the display.
        case 0: return true;
        case 16: return m_CanFullScreen16;
        case 24: return m_CanFullScreen24;
        case 32: return m_CanFullScreen32;
        default: return false;
    }
}

bool CAppFrame::IsFullScreen() {
    IWindow* window = m_App != nullptr ? m_App->GetWindow() : nullptr;
    return window != nullptr && window->IsFullScreen();
}

int CAppFrame::GetFullScreenBpp() {
    IWindow* window = m_App != nullptr ? m_App->GetWindow() : nullptr;
    return window != nullptr ? window->GetFullScreenBpp() : 0;
}

}  // namespace TovoGameSDK4th::Base::AppFrame
