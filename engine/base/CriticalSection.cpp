/*
 * Holds the slow paths of the lock: the outermost Enter and Leave, which touch the mutex, and the
 * log lines for misuse. Nested calls stay in the header and only count.
 */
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

void CCriticalSection::_EnterFirst() {
    // Trying first means the wait object, which is given the owner, exists only while the thread
    // really blocks.
    if (!m_Section.try_lock()) {
        const os::LockWait wait(m_Owner);
        m_Section.lock();
    }
    m_EnterCount = 1;
    m_Owner.store(std::this_thread::get_id(), std::memory_order_release);
}

void CCriticalSection::_LeaveLast() {
    if (m_EnterCount == 0) {
        DebugLog("%s", SJIS("CCriticalSection::Leave() Enter()されていないのにLeave()が呼び出された。"));
        return;
    }
    m_EnterCount = 0;
    // Cleared while the mutex is still held: after the unlock, this store could erase the next
    // holder's id.
    m_Owner.store(std::thread::id{}, std::memory_order_release);
    m_Section.unlock();
}

void CCriticalLock::_NoSection() {
    DebugLog("%s", SJIS("CCriticalLock::CCriticalLock() 無効なクリティカルセクションが渡された。"));
}

void CCriticalLock::_Unbalanced() {
    DebugLog("%s", SJIS("CCriticalLock::Leave() Enter()されていないのにLeaveが呼び出された。"));
}

}  // namespace TovoGameSDK4th::Base::Thread
