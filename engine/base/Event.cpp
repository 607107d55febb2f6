/*
 * Builds both kinds of event on a mutex and a condition variable. The signal lives in a heap
 * object behind the handle: Set and Reset change it under that object's mutex, and Wait sleeps
 * until it is set. m_Flag is kept apart from it, under m_Lock, and Wait leaves it alone.
 */
#include "engine/base/Event.h"

#include <condition_variable>
#include <mutex>

#include "platform/os/Clock.h"

namespace TovoGameSDK4th::Base::Thread {

struct CEvent::EventObject {
    explicit EventObject(bool manual) : manualReset(manual) {}
    std::mutex mutex;
    std::condition_variable cv;
    bool signalled = false;
    const bool manualReset;
};

CEvent::CEvent() { CEvent::Create(); }

CEvent::~CEvent() { CEvent::Close(); }

HANDLE CEvent::Create() { return CreateObject(false); }

HANDLE CEvent::CreateObject(bool manualReset) {
    CCriticalLock lock(m_Lock);
    // Close takes m_Lock again on the same thread, so the section has to allow re-entry.
    Close();
    m_Handle = new EventObject(manualReset);
    m_Flag = false;
    return m_Handle;
}

void CEvent::Close() {
    CCriticalLock lock(m_Lock);
    delete m_Handle;
    m_Handle = nullptr;
}

void CEvent::Set() {
    CCriticalLock lock(m_Lock);
    if (m_Handle != nullptr) {
        std::lock_guard<std::mutex> g(m_Handle->mutex);
        m_Handle->signalled = true;
        m_Handle->cv.notify_all();
    }
    m_Flag = true;
}

void CEvent::Reset() {
    CCriticalLock lock(m_Lock);
    if (m_Handle != nullptr) {
        std::lock_guard<std::mutex> g(m_Handle->mutex);
        m_Handle->signalled = false;
    }
    m_Flag = false;
}

DWORD CEvent::Wait(DWORD milliseconds) {
    EventObject* event = m_Handle;
    if (event == nullptr) return WAIT_FAILED;
    std::unique_lock<std::mutex> lock(event->mutex);
    if (!os::WaitFor(lock, event->cv, milliseconds, [event] { return event->signalled; })) {
        return WAIT_TIMEOUT;
    }
    // Still under the object's mutex: when one Set wakes three waiters, the first to get here
    // clears the signal and the others go on waiting.
    if (!event->manualReset) event->signalled = false;
    return WAIT_OBJECT_0;
}

bool CEvent::IsSet() {
    CCriticalLock lock(m_Lock);
    return m_Flag;
}

HANDLE CEvent::GetHandle() { return m_Handle; }

// The base constructor has already made an auto-reset object; this call replaces it.
CEventManual::CEventManual() { CEventManual::Create(); }

HANDLE CEventManual::Create() { return CreateObject(true); }

}  // namespace TovoGameSDK4th::Base::Thread
