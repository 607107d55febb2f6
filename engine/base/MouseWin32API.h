// The mouse: buttons and wheel collected from the window's messages through a
// message hook and latched at each poll (so a click shorter than one poll is
// still seen), the cursor read from the window system.
#pragma once

#include <array>

#include "engine/base/InputHost.h"
#include "engine/base/InputLock.h"
#include "engine/base/Mouse.h"

namespace TovoGameSDK4th::Base::Input {

class CMouseWin32API : public IMouse, public IInputMessageHook {
public:
    // Hooks itself into the host window's messages.
    explicit CMouseWin32API(InputHost host = GetInputHost());
    ~CMouseWin32API() override;
    CMouseWin32API(const CMouseWin32API&) = delete;
    CMouseWin32API& operator=(const CMouseWin32API&) = delete;

    bool Update() override;
    bool IsPress(int code) override;
    bool IsPush(int code) override;
    bool IsRelease(int code) override;
    bool SetCursorPos(POINT point) override;
    bool SetCursorPosXY(int x, int y) override;
    void GetCursorPos(POINT* point) override;
    void GetCursorPosXY(int* x, int* y) override;
    bool IsLeftPress() override { return Edge(kLeft).Press(); }
    bool IsRightPress() override { return Edge(kRight).Press(); }
    bool IsMiddlePress() override { return Edge(kMiddle).Press(); }
    bool IsLeftPush() override { return Edge(kLeft).Push(); }
    bool IsRightPush() override { return Edge(kRight).Push(); }
    bool IsMiddlePush() override { return Edge(kMiddle).Push(); }
    bool IsLeftRelease() override { return Edge(kLeft).Release(); }
    bool IsRightRelease() override { return Edge(kRight).Release(); }
    bool IsMiddleRelease() override { return Edge(kMiddle).Release(); }
    int GetWheel() override;
    void Lock(int ms) override;
    void LockFrames(int polls) override;
    bool IsLocked() override { return m_Lock.IsLocked(); }
    bool IsAvailable() override { return true; }

    // Collects button and wheel messages; never consumes one (returns 0).
    LRESULT OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    enum Button { kLeft, kRight, kMiddle, kButtons, kNoButton = kButtons };

    static Button ButtonOfCode(int code);
    // The button's two polls; empty while locked.
    KeyEdge Edge(int button) const;
    KeyEdge EdgeOfCode(int code) const;
    void ClearState();
    bool IsCursorOutside();

    InputHost m_Host;
    int m_Current = 0;
    // Entry button * 2 + column.
    std::array<BYTE, kButtons * 2> m_Table{};
    int m_Wheel = 0;
    CInputLock m_Lock;
    std::array<BYTE, kButtons> m_Down{};
    std::array<BYTE, kButtons> m_WentDown{};
    int m_WheelSum = 0;
};

}  // namespace TovoGameSDK4th::Base::Input
