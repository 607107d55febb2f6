#include "engine/base/CriticalSection.h"

#include "engine/base/DebugLog.h"
#include "platform/os/Clock.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Thread {

CCriticalSection::CCriticalSection() = default;

CCriticalSection::~CCriticalSection() {
    if (m_EnterCount > 0) {
        DebugLog("%s", SJIS("CCriticalSection::~CCriticalSection() Leave()されていないまま解放されようとしている。"));
        m_EnterCount = 0;
        m_Owner.store(std::thread::id{}, std::memory_order_release);
        m_Section.unlock();
    }
}

// The mutex is held once, by the outermost Enter: a nested one (the draws'
// every state call within the device's lock) only counts.  The owner is read
// without ordering: only this thread writes its own id, and it clears it
// before the mutex goes.
void CCriticalSection::Enter() {
    const std::thread::id self = std::this_thread::get_id();
    if (m_Owner.load(std::memory_order_relaxed) == self) {
        ++m_EnterCount;
        return;
    }
    if (!m_Section.try_lock()) {
        const os::LockWait wait(m_Owner);
        m_Section.lock();
    }
    m_EnterCount = 1;
    m_Owner.store(self, std::memory_order_release);
}

void CCriticalSection::Leave() {
    if (m_EnterCount == 0) {
        DebugLog("%s", SJIS("CCriticalSection::Leave() Enter()されていないのにLeave()が呼び出された。"));
        return;
    }
    if (--m_EnterCount > 0) return;
    m_Owner.store(std::thread::id{}, std::memory_order_release);
    m_Section.unlock();
}

CCriticalLock::CCriticalLock(CCriticalSection* section) : m_Section(section) {
    if (m_Section == nullptr) {
        DebugLog("%s", SJIS("CCriticalLock::CCriticalLock() 無効なクリティカルセクションが渡された。"));
    }
    CCriticalLock::Enter();
}

CCriticalLock::~CCriticalLock() {
    while (m_EnterCount > 0) CCriticalLock::Leave();
}

void CCriticalLock::Enter() {
    if (m_Section != nullptr) m_Section->Enter();
    ++m_EnterCount;
}

void CCriticalLock::Leave() {
    if (m_EnterCount == 0) {
        DebugLog("%s", SJIS("CCriticalLock::Leave() Enter()されていないのにLeaveが呼び出された。"));
        return;
    }
    --m_EnterCount;
    if (m_Section != nullptr) m_Section->Leave();
}

}  // namespace TovoGameSDK4th::Base::Thread
