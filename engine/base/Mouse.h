// The mouse.  Codes are its buttons: 1 left, 2 right, 4 middle (the values of
// VK_LBUTTON, VK_RBUTTON, VK_MBUTTON); other codes are never held.
#pragma once

#include <memory>

#include "engine/base/KeyBase.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Input {

class IMouse : public IKeyBase {
public:
    // Client coordinates when windowed, screen coordinates in full screen.
    virtual bool SetCursorPos(POINT point) = 0;
    virtual bool SetCursorPosXY(int x, int y) = 0;
    virtual void GetCursorPos(POINT* point) = 0;
    virtual void GetCursorPosXY(int* x, int* y) = 0;
    virtual bool IsLeftPress() = 0;
    virtual bool IsRightPress() = 0;
    virtual bool IsMiddlePress() = 0;
    virtual bool IsLeftPush() = 0;
    virtual bool IsRightPush() = 0;
    virtual bool IsMiddlePush() = 0;
    virtual bool IsLeftRelease() = 0;
    virtual bool IsRightRelease() = 0;
    virtual bool IsMiddleRelease() = 0;
    // Wheel steps of the latest poll, positive when turned toward the user.
    virtual int GetWheel() = 0;
    // Clears the state; queries report nothing for ms milliseconds (0 unlocks).
    virtual void Lock(int ms) = 0;
    // Clears the state; queries report nothing for that many polls (0 unlocks).
    virtual void LockFrames(int polls) = 0;
    virtual bool IsLocked() = 0;
    virtual bool IsAvailable() = 0;
    ~IMouse() override = default;
};

// The mouse the game creates: the calling thread's application mouse.
// Without a device every query answers false or 0; the cursor reads (0, 0)
// also while the mouse is locked.
class CMouse : public IMouse {
public:
    CMouse();
    // Takes ownership of `device` (null: no device).
    explicit CMouse(IMouse* device);
    ~CMouse() override;
    CMouse(const CMouse&) = delete;
    CMouse& operator=(const CMouse&) = delete;

    bool Update() override;
    bool IsPress(int code) override;
    bool IsPush(int code) override;
    bool IsRelease(int code) override;
    bool SetCursorPos(POINT point) override;
    bool SetCursorPosXY(int x, int y) override;
    void GetCursorPos(POINT* point) override;
    void GetCursorPosXY(int* x, int* y) override;
    bool IsLeftPress() override;
    bool IsRightPress() override;
    bool IsMiddlePress() override;
    bool IsLeftPush() override;
    bool IsRightPush() override;
    bool IsMiddlePush() override;
    bool IsLeftRelease() override;
    bool IsRightRelease() override;
    bool IsMiddleRelease() override;
    int GetWheel() override;
    void Lock(int ms) override;
    void LockFrames(int polls) override;
    bool IsLocked() override;
    bool IsAvailable() override;

private:
    IMouse* Device() { return IsAvailable() ? m_Device.get() : nullptr; }
    std::unique_ptr<IMouse> m_Device;
};

}  // namespace TovoGameSDK4th::Base::Input
