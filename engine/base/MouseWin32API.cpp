/*
 * Turns window messages into button states that can be compared between polls. OnMessage gathers
 * presses, releases and wheel steps in m_Down, m_WentDown and m_WheelSum; Update moves them into
 * one column of m_Table and into m_Wheel. Button queries compare that column with the one before
 * through Edge. Messages are gathered during a lock too, but the queries stay empty until it ends.
 */
#include "engine/base/MouseWin32API.h"

#include <utility>

#include "platform/window/WinUser.h"

namespace TovoGameSDK4th::Base::Input {
namespace {

struct ButtonMessage {
    UINT message;
    int button;
    bool down;
};

// The non-client releases are listed because a button pressed inside the window may be let go over
// its frame; without them it would stay down.
constexpr ButtonMessage kButtonMessages[] = {
    {WM_LBUTTONDOWN, 0, true},   {WM_RBUTTONDOWN, 1, true},   {WM_MBUTTONDOWN, 2, true},
    {WM_LBUTTONUP, 0, false},    {WM_RBUTTONUP, 1, false},    {WM_MBUTTONUP, 2, false},
    {WM_NCLBUTTONUP, 0, false},  {WM_NCRBUTTONUP, 1, false},  {WM_NCMBUTTONUP, 2, false},
};

}  // namespace

CMouseWin32API::CMouseWin32API(InputHost host) : m_Host(std::move(host)) {
    if (m_Host.addHook) m_Host.addHook(this);
}

// Unhooks so that window messages no longer reach a destroyed object.
CMouseWin32API::~CMouseWin32API() {
    if (m_Host.removeHook) m_Host.removeHook(this);
}

CMouseWin32API::Button CMouseWin32API::ButtonOfCode(int code) {
    switch (code) {
    case VK_LBUTTON: return kLeft;
    case VK_RBUTTON: return kRight;
    case VK_MBUTTON: return kMiddle;
    default: return kNoButton;
    }
}

KeyEdge CMouseWin32API::Edge(int button) const {
    if (m_Lock.IsLocked()) return {};
    // The current poll comes first, then the previous one. For the right button (1) with m_Current
    // 0 these are entries 2 and 3.
    return {m_Table[button * 2 + m_Current] != 0, m_Table[button * 2 + (m_Current ^ 1)] != 0};
}

KeyEdge CMouseWin32API::EdgeOfCode(int code) const {
    const Button button = ButtonOfCode(code);
    return button == kNoButton ? KeyEdge{} : Edge(button);
}

bool CMouseWin32API::IsPress(int code) { return EdgeOfCode(code).Press(); }
bool CMouseWin32API::IsPush(int code) { return EdgeOfCode(code).Push(); }
bool CMouseWin32API::IsRelease(int code) { return EdgeOfCode(code).Release(); }

int CMouseWin32API::GetWheel() { return m_Lock.IsLocked() ? 0 : m_Wheel; }

void CMouseWin32API::ClearState() {
    m_Table = {};
    // A button still held now counts as up until its next down message.
    m_Down = {};
    m_WentDown = {};
    m_Wheel = 0;
    m_WheelSum = 0;
    m_Current = 0;
}

void CMouseWin32API::Lock(int ms) {
    if (ms != 0) ClearState();
    m_Lock.LockTime(ms);
}

void CMouseWin32API::LockFrames(int polls) {
    if (polls != 0) ClearState();
    m_Lock.LockFrames(polls);
}

bool CMouseWin32API::SetCursorPos(POINT point) {
    if (m_Host.hwnd != nullptr && !m_Host.IsFullScreen()) ClientToScreen(m_Host.hwnd, &point);
    return ::SetCursorPos(point.x, point.y) != FALSE;
}

bool CMouseWin32API::SetCursorPosXY(int x, int y) { return SetCursorPos(POINT{x, y}); }

void CMouseWin32API::GetCursorPos(POINT* point) {
    *point = POINT{0, 0};
    ::GetCursorPos(point);
    if (m_Host.hwnd != nullptr && !m_Host.IsFullScreen()) ScreenToClient(m_Host.hwnd, point);
}

void CMouseWin32API::GetCursorPosXY(int* x, int* y) {
    POINT p;
    GetCursorPos(&p);
    *x = p.x;
    *y = p.y;
}

bool CMouseWin32API::IsCursorOutside() {
    RECT client{};
    GetClientRect(m_Host.hwnd, &client);
    POINT p;
    GetCursorPos(&p);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    // The right and bottom edges are exclusive: at width 640, x = 639 is inside and 640 outside.
    return p.x < 0 || p.x >= width || p.y < 0 || p.y >= height;
}

bool CMouseWin32API::Update() {
    // Runs before the inactive return, so polls without focus are counted as well.
    m_Lock.CountDown();
    if (!m_Host.IsActive()) {
        ClearState();
        return true;
    }
    m_Wheel = m_WheelSum;
    m_WheelSum = 0;
    // The latest column becomes the previous one, and the older column is overwritten below.
    m_Current ^= 1;
    for (int b = 0; b < kButtons; ++b) {
        // A press and release between two polls leaves m_Down 0 but m_WentDown 1, so this poll
        // reads 1 and the next 0: a push, then a release.
        m_Table[b * 2 + m_Current] = (m_Down[b] | m_WentDown[b]) != 0 ? 1 : 0;
    }
    m_WentDown = {};
    if (m_Host.hwnd != nullptr && IsCursorOutside()) ClearState();
    return true;
}

LRESULT CMouseWin32API::OnMessage(HWND, UINT message, WPARAM wparam, LPARAM) {
    // Steps add up until the next Update: deltas of -240 and 120 give 2 - 1 = 1.
    if (message == WM_MOUSEWHEEL) {
        // One notch away from the user is -1, toward the user +1.
        m_WheelSum += GET_WHEEL_DELTA_WPARAM(wparam) / -WHEEL_DELTA;
        return 0;
    }
    for (const ButtonMessage& m : kButtonMessages) {
        if (m.message != message) continue;
        // Must come before m_Down is overwritten, as its old value tells a new press from a
        // repeated one.
        if (m.down && m_Down[m.button] == 0) m_WentDown[m.button] = 1;
        m_Down[m.button] = m.down ? 1 : 0;
        return 0;
    }
    return 0;
}

}  // namespace TovoGameSDK4th::Base::Input
