// The keyboard read from the window system's key table once per poll; a key
// pressed and let go between two polls still counts as down for one poll.
#pragma once

#include <array>

#include "engine/base/InputHost.h"
#include "engine/base/InputLock.h"
#include "engine/base/Keyboard.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Input {

class CKeyboardWin32API : public IKeyboard, public IInputMessageHook {
public:
    explicit CKeyboardWin32API(InputHost host = GetInputHost());
    ~CKeyboardWin32API() override;

    bool Update() override;
    bool IsPress(int code) override;
    bool IsPush(int code) override;
    bool IsRelease(int code) override;
    int GetState(int code) override;
    void Lock(int ms) override;
    void LockFrames(int polls) override;
    bool IsLocked() override { return m_Lock.IsLocked(); }
    bool IsAvailable() override { return true; }
    // Notes the keys and buttons that went down since the last poll.
    LRESULT OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    // Whether the system swaps the left and right mouse buttons (asked at
    // every query of codes 1 and 2).
    virtual bool AreButtonsSwapped() const;

private:
    static constexpr int kTableSize = 260;
    static constexpr int kKeys = 256;

    // The code's two polls; false (and an empty edge) for a refused query.
    bool Edge(int code, KeyEdge* edge) const;
    void ClearTables();

    InputHost m_Host;
    int m_Current = 0;
    std::array<std::array<BYTE, kTableSize>, 2> m_Tables{};
    std::array<BYTE, kKeys> m_WentDown{};
    CInputLock m_Lock;
};

}  // namespace TovoGameSDK4th::Base::Input
