// Auto-reset and manual-reset events.  Waits run on the program's clock, so
// time-outs follow a test's virtual clock.
#pragma once

#include "engine/base/CriticalSection.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Thread {

class IEvent {
public:
    virtual void Set() = 0;
    virtual void Reset() = 0;
    // 0 (WAIT_OBJECT_0) when signalled, WAIT_TIMEOUT (258) on time-out,
    // WAIT_FAILED without an event.  INFINITE waits without limit.
    virtual DWORD Wait(DWORD milliseconds) = 0;
    // The last Set or Reset, not whether a waiter consumed the signal since.
    virtual bool IsSet() = 0;
    virtual ~IEvent() = default;
    virtual HANDLE GetHandle() = 0;
    virtual HANDLE Create() = 0;
    virtual void Close() = 0;
};

class CEvent : public IEvent {
public:
    CEvent();
    ~CEvent() override;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set() override;
    void Reset() override;
    DWORD Wait(DWORD milliseconds) override;
    bool IsSet() override;
    HANDLE GetHandle() override;
    HANDLE Create() override;
    void Close() override;

protected:
    HANDLE CreateObject(bool manualReset);

private:
    struct EventObject;
    EventObject* m_Handle = nullptr;
    bool m_Flag = false;
    CCriticalSection m_Lock;
};

// Stays signalled after a wait until Reset.
class CEventManual : public CEvent {
public:
    CEventManual();
    HANDLE Create() override;
};

}  // namespace TovoGameSDK4th::Base::Thread
