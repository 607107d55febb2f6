/*
 * Answers key queries from two tables, the latest poll and the one before. Update flips the tables
 * and reads the keyboard state into the current one, then merges in the presses OnMessage noted
 * since the last poll. The queries compare both tables through Edge, so calling Update twice in
 * one logic step would lose a push or release.
 */
#include "engine/base/KeyboardWin32API.h"

#include <utility>

#include "platform/window/WinUser.h"

namespace TovoGameSDK4th::Base::Input {

CKeyboardWin32API::CKeyboardWin32API(InputHost host) : m_Host(std::move(host)) {
    if (m_Host.addHook) m_Host.addHook(this);
}

CKeyboardWin32API::~CKeyboardWin32API() {
    // The hook list holds a raw pointer to this object, so it must be taken out before the object
    // goes.
    if (m_Host.removeHook) m_Host.removeHook(this);
}

bool CKeyboardWin32API::AreButtonsSwapped() const { return GetSystemMetrics(SM_SWAPBUTTON) != 0; }

bool CKeyboardWin32API::Edge(int code, KeyEdge* edge) const {
    // Also guards the table index; on false the edge stays untouched and callers report nothing.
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

// Drops the noted presses too, so keys pressed while the window was inactive do not show up later.
// A key found held at the next successful poll counts as pushed, since the table before is empty.
void CKeyboardWin32API::ClearTables() {
    m_Tables = {};
    m_WentDown = {};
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
    // A key tapped and let go between two polls already reads as up. Setting its high bit reports
    // a push now and, if it stays up, a release at the next poll.
    for (int code = 0; code < kKeys; ++code) {
        if (m_WentDown[code] != 0) m_Tables[m_Current][code] |= 0x80;
    }
    m_WentDown = {};
    return true;
}

LRESULT CKeyboardWin32API::OnMessage(HWND, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Only a fresh press: the repeats of a held key carry "was down".
        if ((lparam & (LPARAM{1} << 30)) == 0) m_WentDown[wparam & 0xFF] = 1;
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: m_WentDown[VK_LBUTTON] = 1; break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: m_WentDown[VK_RBUTTON] = 1; break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: m_WentDown[VK_MBUTTON] = 1; break;
    default: break;
    }
    return 0;
}

}  // namespace TovoGameSDK4th::Base::Input
