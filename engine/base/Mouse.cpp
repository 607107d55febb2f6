/*
 * Passes each mouse call on to one owned device, which holds the button, wheel and lock state.
 * Device() yields null when there is no device or it reports itself unavailable, and
 * ForwardToDevice gets that pointer for every forwarded call. The two cursor reads do more: they
 * set a result first and check the lock themselves.
 */
#include "engine/base/Mouse.h"

#include "engine/base/MouseWin32API.h"

namespace TovoGameSDK4th::Base::Input {

CMouse::CMouse() : m_Device(std::make_unique<CMouseWin32API>()) {}

CMouse::CMouse(IMouse* device) : m_Device(device) {}

// Deletes the device through IMouse's virtual destructor; a CMouseWin32API then takes its message
// hook out.
CMouse::~CMouse() = default;

bool CMouse::IsAvailable() { return m_Device != nullptr && m_Device->IsAvailable(); }

// The point is zeroed first, so the caller has a defined position on the early return too.
void CMouse::GetCursorPos(POINT* point) {
    *point = POINT{0, 0};
    // Checked here because CMouseWin32API reads the cursor even while locked.
    if (IsLocked()) return;
    ForwardToDevice(Device(), &IMouse::GetCursorPos, point);
}

void CMouse::GetCursorPosXY(int* x, int* y) {
    *x = 0;
    *y = 0;
    if (IsLocked()) return;
    ForwardToDevice(Device(), &IMouse::GetCursorPosXY, x, y);
}

// Call this once per poll: with CMouseWin32API each call moves the push and release edges on by
// one step.
bool CMouse::Update() { return ForwardToDevice(Device(), &IMouse::Update); }
bool CMouse::IsPress(int code) { return ForwardToDevice(Device(), &IMouse::IsPress, code); }
bool CMouse::IsPush(int code) { return ForwardToDevice(Device(), &IMouse::IsPush, code); }
bool CMouse::IsRelease(int code) { return ForwardToDevice(Device(), &IMouse::IsRelease, code); }
bool CMouse::SetCursorPos(POINT p) { return ForwardToDevice(Device(), &IMouse::SetCursorPos, p); }
bool CMouse::SetCursorPosXY(int x, int y) { return ForwardToDevice(Device(), &IMouse::SetCursorPosXY, x, y); }
bool CMouse::IsLeftPress() { return ForwardToDevice(Device(), &IMouse::IsLeftPress); }
bool CMouse::IsRightPress() { return ForwardToDevice(Device(), &IMouse::IsRightPress); }
bool CMouse::IsMiddlePress() { return ForwardToDevice(Device(), &IMouse::IsMiddlePress); }
bool CMouse::IsLeftPush() { return ForwardToDevice(Device(), &IMouse::IsLeftPush); }
bool CMouse::IsRightPush() { return ForwardToDevice(Device(), &IMouse::IsRightPush); }
bool CMouse::IsMiddlePush() { return ForwardToDevice(Device(), &IMouse::IsMiddlePush); }
bool CMouse::IsLeftRelease() { return ForwardToDevice(Device(), &IMouse::IsLeftRelease); }
bool CMouse::IsRightRelease() { return ForwardToDevice(Device(), &IMouse::IsRightRelease); }
bool CMouse::IsMiddleRelease() { return ForwardToDevice(Device(), &IMouse::IsMiddleRelease); }
int CMouse::GetWheel() { return ForwardToDevice(Device(), &IMouse::GetWheel); }
void CMouse::Lock(int ms) { ForwardToDevice(Device(), &IMouse::Lock, ms); }
void CMouse::LockFrames(int polls) { ForwardToDevice(Device(), &IMouse::LockFrames, polls); }
bool CMouse::IsLocked() { return ForwardToDevice(Device(), &IMouse::IsLocked); }

}  // namespace TovoGameSDK4th::Base::Input
