// Window-message hooks: every message of an engine window is offered to the
// hooks of its list in the order they were added.
#pragma once

#include <vector>

#include "engine/base/CriticalSection.h"
#include "platform/window/WinUser.h"

namespace TovoGameSDK4th::Base::AppFrame {

class IWinMsgHook {
public:
    // Non-zero: handled (the dispatch ends with this result).
    virtual LRESULT OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
    virtual ~IWinMsgHook() = default;
};

class CWinMsgHookList {
public:
    CWinMsgHookList() = default;
    virtual ~CWinMsgHookList() = default;
    CWinMsgHookList(const CWinMsgHookList&) = delete;
    CWinMsgHookList& operator=(const CWinMsgHookList&) = delete;

    virtual void Add(IWinMsgHook* hook);
    // Removes every entry equal to `hook`.
    virtual void Remove(IWinMsgHook* hook);
    virtual void Clear();
    // The first non-zero hook result; when every hook returns 0, 0 without
    // the default, else the previous procedure (or the default procedure).
    virtual LRESULT Dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                             WNDPROC previous, bool useDefault);

    size_t GetCount();

private:
    std::vector<IWinMsgHook*> m_Hooks;
    Thread::CCriticalSection m_Lock;
};

}  // namespace TovoGameSDK4th::Base::AppFrame
