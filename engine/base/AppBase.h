// Application objects: one top-level window and one application thread each.
// The program entry builds one and calls Run; the application thread creates
// the window, runs the main loop and tears the window down again.
#pragma once

#include <atomic>

#include "engine/base/CriticalSection.h"
#include "engine/base/Event.h"
#include "engine/base/GameWindow.h"
#include "engine/base/Thread.h"
#include "engine/base/WinMsgHook.h"
#include "engine/base/Window.h"

namespace TovoGameSDK4th::Base::Timer {
class IIntervalTimer;
}
namespace TovoGameSDK4th::Base::Thread {
class IThreadManager;
}

namespace TovoGameSDK4th::Base::AppFrame {

class IAppBase {
public:
    virtual void MainLoop() = 0;
    // Starts the application thread and waits until it made its window.
    virtual bool Run() = 0;
    // Asks for a close (the close is confirmed by ConfirmClose).
    virtual void Close() = 0;
    virtual void CloseNoConfirm() = 0;
    // Pumps the messages; false once the application thread is to end.
    virtual bool Update() = 0;
    virtual void Quit() = 0;
    virtual IWindow* GetWindow() = 0;
    virtual HWND GetHWnd() = 0;
    virtual Timer::IIntervalTimer* GetIntervalTimer() = 0;
    virtual ~IAppBase() = default;
    virtual void SetStopAllThreads(bool stopAll) = 0;
    virtual bool GetStopAllThreads() = 0;

protected:
    virtual void OnPreSetupWindow() = 0;
    virtual void SetupWindowInfo(CWindowInfo& info) = 0;
    virtual void OnReserved() = 0;
    virtual void OnMainLoopEnd() = 0;
    virtual bool ConfirmClose() = 0;
    virtual void PumpMessages() = 0;
    virtual void CreateWindowObject() = 0;
    virtual void DeleteWindowObject() = 0;
};

class CAppBase : public IAppBase, public IWinMsgHook, public Thread::CThread {
public:
    static constexpr DWORD kCreateWindowTimeout = 10000;

    CAppBase();
    ~CAppBase() override;

    void MainLoop() override;
    bool Run() override;
    void Close() override;
    void CloseNoConfirm() override;
    bool Update() override;
    void Quit() override { Thread::CThread::RequestStop(); }
    IWindow* GetWindow() override { return m_Window.load(); }
    HWND GetHWnd() override;
    Timer::IIntervalTimer* GetIntervalTimer() override { return m_IntervalTimer; }
    void SetStopAllThreads(bool stopAll) override { m_StopAllThreads = stopAll; }
    bool GetStopAllThreads() override { return m_StopAllThreads; }

    LRESULT OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    void ThreadProc() override;

    // The thread list this application's thread joins and, as the main
    // application, stops at its end (the process one unless set; tests).
    void SetAppThreadManager(Thread::IThreadManager* manager);

protected:
    void OnPreSetupWindow() override {}
    void SetupWindowInfo(CWindowInfo&) override {}
    void OnReserved() override {}
    void OnMainLoopEnd() override {}
    // Wakes the loop that waits for messages.
    void OnStop() override;
    bool ConfirmClose() override { return true; }
    void PumpMessages() override;
    void CreateWindowObject() override;
    void DeleteWindowObject() override;

    // A new window object of the application's kind.
    virtual IWindow* NewWindowObject() { return new CWindow; }
    // Ends the thread after a failed window creation, leaving nothing behind.
    void _AbandonWindow();

    std::atomic<IWindow*> m_Window{nullptr};
    Timer::IIntervalTimer* m_IntervalTimer = nullptr;
    Thread::CEvent m_CreateWndEvent;
    std::atomic<bool> m_NoConfirm{false};
    bool m_StopAllThreads = true;
    Thread::CCriticalSection m_Lock;
    Thread::IThreadManager* m_ThreadManager = nullptr;
};

class CGameAppBase : public CAppBase {
public:
    CGameAppBase() = default;
    ~CGameAppBase() override;

    // After every screen-mode change (bpp 0: windowed).
    virtual void OnScreenModeChanged(int bpp) { (void)bpp; }

    class CGameWindowEx : public CGameWindow {
    public:
        explicit CGameWindowEx(CGameAppBase* owner) : m_Owner(owner) {}
        ~CGameWindowEx() override { CGameWindowEx::Destroy(); }
        void OnScreenModeChanged(int bpp) override {
            if (m_Owner != nullptr) m_Owner->OnScreenModeChanged(bpp);
        }

    private:
        CGameAppBase* m_Owner;
    };

protected:
    IWindow* NewWindowObject() override { return new CGameWindowEx(this); }
};

// True while any application object shows its close confirmation.
bool IsCloseConfirmationShown();

}  // namespace TovoGameSDK4th::Base::AppFrame
