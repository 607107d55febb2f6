/*
 * Keeps the list of running engine threads and lets a caller stop them or wait for them. Add and
 * Remove change the list under m_ListLock and then set both events; StopAll and WaitAll sleep on
 * one event each and look at the list again after every wake-up.
 */
#include "engine/base/ThreadManager.h"

#include <algorithm>

#include "engine/base/Thread.h"

namespace TovoGameSDK4th::Base::Thread {

void CThreadManager::Add(IThread* thread) {
    {
        CCriticalLock lock(m_ListLock);
        m_Threads.push_back(thread);
    }
    m_StopAllChange.Set();
    m_WaitAllChange.Set();
}

void CThreadManager::Remove(IThread* thread) {
    {
        CCriticalLock lock(m_ListLock);
        auto it = std::find(m_Threads.begin(), m_Threads.end(), thread);
        if (it != m_Threads.end()) m_Threads.erase(it);
    }
    m_StopAllChange.Set();
    m_WaitAllChange.Set();
}

size_t CThreadManager::GetCount() {
    CCriticalLock lock(m_ListLock);
    return m_Threads.size();
}

bool CThreadManager::StopAll() {
    {
        CCriticalLock lock(m_StopOnceLock);
        if (m_StoppedOnce) return false;
        m_StoppedOnce = true;
    }
    const DWORD self = GetCurrentThreadId();
    CCriticalLock lock(m_ListLock);
    for (;;) {
        if (m_Threads.empty()) break;
        if (m_Threads.size() == 1 && m_Threads[0]->GetThreadId() == self) break;
        // Asked again each round, so that threads added meanwhile are reached too.
        for (IThread* thread : m_Threads) thread->RequestStop();
        // Waiting with the lock held would block Remove, so the list could not empty.
        lock.Leave();
        m_StopAllChange.Wait(INFINITE);
        lock.Enter();
    }
    return true;
}

void CThreadManager::WaitAll() {
    CCriticalLock lock(m_ListLock);
    while (!m_Threads.empty()) {
        lock.Leave();
        m_WaitAllChange.Wait(INFINITE);
        lock.Enter();
    }
}

}  // namespace TovoGameSDK4th::Base::Thread
