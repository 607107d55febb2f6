#include "engine/base/AppBase.h"

#include "engine/base/AppIntervalTimer.h"
#include "engine/base/AppManager.h"
#include "engine/base/DebugLog.h"
#include "engine/base/ThreadManager.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::AppFrame {
namespace {

// The message loop's look at the thread's state when no message comes.
constexpr DWORD kLoopPeriod = 16;

std::atomic<bool>& ConfirmationShown() {
    static std::atomic<bool> shown{false};
    return shown;
}

}  // namespace

bool IsCloseConfirmationShown() { return ConfirmationShown().load(); }

CAppBase::CAppBase() {
    m_IntervalTimer = CreateApplicationIntervalTimer();
    m_CreateWndEvent.Reset();
}

CAppBase::~CAppBase() {
    // The thread ends before its window object goes: the window's procedure
    // reaches the object for as long as the thread pumps messages.
    Thread::CThread::RequestStop();
    Thread::CThread::Stop();
    CAppBase::DeleteWindowObject();
    DeleteApplicationIntervalTimer(m_IntervalTimer);
    m_IntervalTimer = nullptr;
}

void CAppBase::SetAppThreadManager(Thread::IThreadManager* manager) {
    m_ThreadManager = manager;
    SetThreadManager(manager);
}

HWND CAppBase::GetHWnd() {
    IWindow* window = m_Window.load();
    return window != nullptr ? window->GetHWnd() : nullptr;
}

// Messages are answered as soon as they come (a thread that sends one
// waits for the answer), else the loop looks again every 16 ms.
void CAppBase::MainLoop() {
    while (Update()) MsgWaitForMultipleObjects(0, nullptr, FALSE, kLoopPeriod, QS_ALLINPUT);
}

void CAppBase::OnStop() {
    if (HWND window = GetHWnd()) PostMessageA(window, WM_NULL, 0, 0);
}

bool CAppBase::Run() {
    if (!Start(0)) return false;
    if (m_CreateWndEvent.Wait(kCreateWindowTimeout) == WAIT_TIMEOUT)
        DebugLog("%s", SJIS("CAppBase::Run() m_CreateWndEventがタイムアウトした"));
    return GetWindow() != nullptr;
}

void CAppBase::Close() { PostMessageA(GetHWnd(), WM_CLOSE, 0, 0); }

void CAppBase::CloseNoConfirm() {
    m_NoConfirm = true;
    PostMessageA(GetHWnd(), WM_CLOSE, 0, 0);
}

bool CAppBase::Update() {
    PumpMessages();
    return IsRunning();
}

void CAppBase::PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void CAppBase::CreateWindowObject() {
    DeleteWindowObject();
    m_Window = NewWindowObject();
}

void CAppBase::DeleteWindowObject() { delete m_Window.exchange(nullptr); }

void CAppBase::_AbandonWindow() {
    RemoveWinMsgHook(this);
    UnregisterApp(this);
    DeleteWindowObject();
    DebugLog("%s", SJIS("CAppBase::ThreadProc() ウィンドウ作成に失敗しました"));
    if (Thread::IThread* timer = GetIntervalTimerThread(m_IntervalTimer)) timer->RequestStop();
    m_CreateWndEvent.Set();
}

void CAppBase::ThreadProc() {
    // The timer's thread starts with the application's: an application object
    // that never runs (a debug window that is never shown) has no thread.
    StartApplicationIntervalTimer(m_IntervalTimer);
    Thread::IThread* timer = GetIntervalTimerThread(m_IntervalTimer);
    CreateWindowObject();
    m_NoConfirm = false;
    RegisterApp(this);
    AddWinMsgHook(this);
    CWindowInfo info;
    OnPreSetupWindow();
    SetupWindowInfo(info);
    if (!GetWindow()->Create(info)) {
        _AbandonWindow();
        return;
    }
    BringWindowToTop(GetHWnd());
    m_CreateWndEvent.Set();

    MainLoop();

    OnMainLoopEnd();
    GetWindow()->Destroy();
    PostMessageA(GetHWnd(), WM_DESTROY, 0, 0);
    PumpMessages();
    if (timer != nullptr) timer->RequestStop();
    if (m_StopAllThreads) {
        Thread::IThreadManager* manager =
            m_ThreadManager != nullptr ? m_ThreadManager : Thread::GetThreadManager();
        manager->StopAll();
    }
    Quit();
    RemoveWinMsgHook(this);
    UnregisterApp(this);
}

LRESULT CAppBase::OnMessage(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_DESTROY) {
        if (m_StopAllThreads) PostQuitMessage(0);
        return 0;
    }
    if (message != WM_CLOSE) return 0;
    if (m_NoConfirm) {
        Quit();
        return 1;
    }
    Thread::CCriticalLock lock(m_Lock);
    if (ConfirmationShown().exchange(true)) return 1;
    const bool close = ConfirmClose();
    ConfirmationShown() = false;
    if (close) Quit();
    return 1;
}

CGameAppBase::~CGameAppBase() {
    Thread::CThread::RequestStop();
    Thread::CThread::Stop();
}

}  // namespace TovoGameSDK4th::Base::AppFrame
