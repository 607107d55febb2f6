/*
 * Offers window messages to a list of hooks before the window's previous or default procedure gets
 * them. CWindow::WndProc calls Dispatch once its own handler has returned 0. The list holds plain
 * pointers and deletes none, so a hook must be removed before it is destroyed.
 */
#include "engine/base/WinMsgHook.h"

#include <algorithm>

namespace TovoGameSDK4th::Base::AppFrame {

void CWinMsgHookList::Add(IWinMsgHook* hook) {
    if (hook == nullptr) return;
    Thread::CCriticalLock lock(m_Lock);
    m_Hooks.push_back(hook);
}

void CWinMsgHookList::Remove(IWinMsgHook* hook) {
    Thread::CCriticalLock lock(m_Lock);
    m_Hooks.erase(std::remove(m_Hooks.begin(), m_Hooks.end(), hook), m_Hooks.end());
}

void CWinMsgHookList::Clear() {
    Thread::CCriticalLock lock(m_Lock);
    m_Hooks.clear();
}

size_t CWinMsgHookList::GetCount() {
    Thread::CCriticalLock lock(m_Lock);
    return m_Hooks.size();
}

LRESULT CWinMsgHookList::Dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                  WNDPROC previous, bool useDefault) {
    {
        // Held while the hooks run, so Add and Remove on other threads wait; it is released before
        // the window procedure below is called.
        Thread::CCriticalLock lock(m_Lock);
        // By index: a hook may add or remove hooks while it runs.
        for (size_t i = 0; i < m_Hooks.size(); ++i) {
            const LRESULT result = m_Hooks[i]->OnMessage(window, message, wparam, lparam);
            if (result != 0) return result;
        }
    }
    if (!useDefault) return 0;
    if (previous != nullptr) return CallWindowProcA(previous, window, message, wparam, lparam);
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace TovoGameSDK4th::Base::AppFrame
