#include "engine/base/KeyboardWin32API.h"

#include <utility>

#include "platform/window/WinUser.h"

namespace TovoGameSDK4th::Base::Input {

CKeyboardWin32API::CKeyboardWin32API(InputHost host) : m_Host(std::move(host)) {}

bool CKeyboardWin32API::AreButtonsSwapped() const { return GetSystemMetrics(SM_SWAPBUTTON) != 0; }

bool CKeyboardWin32API::Edge(int code, KeyEdge* edge) const {
    if (m_Lock.IsLocked() || code < 0 || code >= kKeys) return false;
    if ((code == VK_LBUTTON || code == VK_RBUTTON) && AreButtonsSwapped()) {
        code = code == VK_LBUTTON ? VK_RBUTTON : VK_LBUTTON;
    }
    edge->now = (m_Tables[m_Current][code] & 0x80) != 0;
    edge->before = (m_Tables[m_Current ^ 1][code] & 0x80) != 0;
    return true;
}

bool CKeyboardWin32API::IsPress(int code) {
    KeyEdge e;
    return Edge(code, &e) && e.Press();
}

bool CKeyboardWin32API::IsPush(int code) {
    KeyEdge e;
    return Edge(code, &e) && e.Push();
}

bool CKeyboardWin32API::IsRelease(int code) {
    KeyEdge e;
    return Edge(code, &e) && e.Release();
}

int CKeyboardWin32API::GetState(int code) {
    KeyEdge e;
    if (!Edge(code, &e)) return kUp;
    if (e.now) return e.Push() ? kPushed : kHeld;
    return e.Release() ? kReleased : kUp;
}

void CKeyboardWin32API::Lock(int ms) { m_Lock.LockTime(ms); }

void CKeyboardWin32API::LockFrames(int polls) { m_Lock.LockFrames(polls); }

void CKeyboardWin32API::ClearTables() {
    m_Tables = {};
    m_Current = 0;
}

bool CKeyboardWin32API::Update() {
    m_Lock.CountDown();
    if (!m_Host.IsActive()) {
        ClearTables();
        return true;
    }
    m_Current ^= 1;
    if (!GetKeyboardState(m_Tables[m_Current].data())) {
        ClearTables();
        return false;
    }
    return true;
}

}  // namespace TovoGameSDK4th::Base::Input
