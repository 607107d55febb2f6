// The keyboard.  Codes are virtual-key codes 0-255; other codes are never held.
#pragma once

#include <memory>

#include "engine/base/KeyBase.h"

namespace TovoGameSDK4th::Base::Input {

class IKeyboard : public IKeyBase {
public:
    enum State { kUp = 0, kPushed = 1, kHeld = 2, kReleased = 3 };

    // kUp, kPushed, kHeld or kReleased.
    virtual int GetState(int code) = 0;
    // Every query reports nothing for ms milliseconds (0 unlocks).
    virtual void Lock(int ms) = 0;
    // Every query reports nothing for that many polls (0 unlocks).
    virtual void LockFrames(int polls) = 0;
    virtual bool IsLocked() = 0;
    virtual bool IsAvailable() = 0;
    ~IKeyboard() override = default;
};

// The keyboard the game creates: the calling thread's application keyboard.
// Without a device every query answers false or 0.
class CKeyboard : public IKeyboard {
public:
    CKeyboard();
    // Takes ownership of `device` (null: no device).
    explicit CKeyboard(IKeyboard* device);
    ~CKeyboard() override;
    CKeyboard(const CKeyboard&) = delete;
    CKeyboard& operator=(const CKeyboard&) = delete;

    bool Update() override;
    bool IsPress(int code) override;
    bool IsPush(int code) override;
    bool IsRelease(int code) override;
    int GetState(int code) override;
    void Lock(int ms) override;
    void LockFrames(int polls) override;
    bool IsLocked() override;
    bool IsAvailable() override;

private:
    IKeyboard* Device() { return IsAvailable() ? m_Device.get() : nullptr; }
    std::unique_ptr<IKeyboard> m_Device;
};

}  // namespace TovoGameSDK4th::Base::Input
