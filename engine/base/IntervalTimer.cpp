/*
 * Runs timed callbacks from one thread that walks a list of entries under a lock. Add puts an
 * entry in the pending list, and Purge later moves it to the active list, where Visit calls it
 * when due. Removing only marks an entry dead; the next Purge deletes it, so an entry stays valid
 * while its callback runs unlocked. Changes made by other threads set the wake event, which cuts
 * the timer thread's wait short.
 */
#include "engine/base/IntervalTimer.h"

#include <thread>

#include "engine/base/DebugLog.h"
#include "platform/os/Clock.h"

namespace TovoGameSDK4th::Base::Timer {

using Thread::CCriticalLock;

DWORD CIntervalTimer::NextId(DWORD last) {
    const DWORD next = last + 1;
    return next >= 0xFFFFFFFEu || next == 0 ? 1 : next;
}

CIntervalTimer::CIntervalTimer(bool startThread) {
    if (startThread) StartThread();
}

bool CIntervalTimer::StartThread() {
    if (!Start(0)) return false;
    SetPriority(Thread::THREAD_PRIORITY_HIGHEST);
    return true;
}

CIntervalTimer::~CIntervalTimer() {
    // The thread ends first: a callback still running must not find its
    // entry deleted under it.
    Stop();
    CCriticalLock lock(m_Lock);
    m_Active.clear();
    m_Pending.clear();
}

DWORD CIntervalTimer::Add(Template::function_callback* callback, DWORD firstInterval,
                          DWORD repeatInterval, DWORD count) {
    if (callback == nullptr) return 0;
    CCriticalLock lock(m_Lock);
    m_LastId = NextId(m_LastId);
    auto entry = std::make_unique<Entry>();
    entry->id = m_LastId;
    entry->callback.SetCallback(callback);
    entry->firstInterval = firstInterval;
    entry->repeatInterval = repeatInterval;
    entry->count = count;
    // The first interval counts from this call, not from the moment the timer thread picks the
    // entry up.
    entry->last = os::TickCount();
    m_Pending.push_back(std::move(entry));
    m_Wake.Set();
    return m_LastId;
}

template <class Pick>
CIntervalTimer::Entry* CIntervalTimer::FindFirst(EntryList& list, DWORD id, Pick pick) {
    for (auto& entry : list) {
        if (entry->id == id && pick(*entry)) return entry.get();
    }
    return nullptr;
}

// Marks the entry only, and a callback already running still finishes. Call WaitUntilGone
// afterwards before freeing what the callback uses.
void CIntervalTimer::Remove(DWORD id) {
    CCriticalLock lock(m_Lock);
    for (EntryList* list : {&m_Active, &m_Pending}) {
        if (Entry* e = FindFirst(*list, id, [](const Entry&) { return true; })) e->alive = false;
    }
    m_Wake.Set();
}

void CIntervalTimer::RemoveAll() {
    CCriticalLock lock(m_Lock);
    for (EntryList* list : {&m_Active, &m_Pending}) {
        for (auto& entry : *list) entry->alive = false;
    }
    m_Wake.Set();
}

void CIntervalTimer::Pause(DWORD id) {
    CCriticalLock lock(m_Lock);
    const DWORD now = os::TickCount();
    for (EntryList* list : {&m_Active, &m_Pending}) {
        // Picks only an entry not yet paused, so a second Pause does not move pausedAt and lose
        // part of the paused span.
        Entry* e = FindFirst(*list, id, [](const Entry& x) { return !x.paused; });
        if (e == nullptr) continue;
        e->paused = true;
        e->pausedAt = now;
    }
    m_Wake.Set();
}

void CIntervalTimer::Resume(DWORD id) {
    CCriticalLock lock(m_Lock);
    const DWORD now = os::TickCount();
    for (EntryList* list : {&m_Active, &m_Pending}) {
        for (auto& e : *list) {
            if (e->id != id || !e->paused) continue;
            e->paused = false;
            // Shifts the start of the interval by the paused span. With last 1000, paused at 1300
            // and resumed at 1800, last becomes 1500, so the 300 ms already elapsed still count.
            e->last += now - e->pausedAt;
        }
    }
    m_Wake.Set();
}

bool CIntervalTimer::HasEntry(DWORD id) {
    const auto any = [](const Entry&) { return true; };
    return FindFirst(m_Active, id, any) != nullptr || FindFirst(m_Pending, id, any) != nullptr;
}

// Does not remove the entry itself: while the timer thread runs, this loops until Remove or an
// exhausted count has marked the entry dead and Purge has deleted it.
void CIntervalTimer::WaitUntilGone(DWORD id) {
    if (GetThreadId() == Thread::GetCurrentThreadId()) {
        // Only this thread deletes entries: waiting here would never end.
        DebugLog("CIntervalTimer::WaitUntilGone() called from the timer's own thread (id %u)", id);
        return;
    }
    for (;;) {
        {
            // Taken anew on each turn, so the timer thread can get the lock and purge.
            CCriticalLock lock(m_Lock);
            if (!HasEntry(id)) return;
            if (m_Ended) {
                // No thread walks the lists any more: nothing will call the
                // entry again, and its dead neighbours can go now.
                Purge();
                return;
            }
        }
        std::this_thread::yield();
    }
}

void CIntervalTimer::Purge() {
    std::erase_if(m_Active, [](const auto& e) { return !e->alive; });
    for (auto& entry : m_Pending) {
        // A pending entry removed before it was ever active is not moved, and the clear below
        // deletes it.
        if (entry->alive) m_Active.push_back(std::move(entry));
    }
    m_Pending.clear();
}

DWORD CIntervalTimer::Visit(Entry& e, DWORD wait, CCriticalLock& lock) {
    if (!e.alive || e.paused) return wait;
    const DWORD now = os::TickCount();
    const DWORD interval = e.calls == 0 ? e.firstInterval : e.repeatInterval;
    // Unsigned subtraction stays right when the tick count wraps past zero.
    const DWORD since = now - e.last;
    // Not due yet. With wait 50, an entry with 40 ms left shortens the wait to 1, while one with
    // 70 ms left keeps it at 50.
    if (interval > since) return interval - since <= wait ? kBusyWait : wait;

    // The next call is measured from the start of this one, so a slow
    // callback does not shift the schedule.
    e.last = now;
    // The callback may take long or use this timer from another thread, so the lock must not be
    // held. The entry cannot vanish meanwhile, because only this thread purges while it runs.
    lock.Leave();
    e.callback.Invoke();
    lock.Enter();
    ++e.calls;
    // With count 3 the entry dies after its third call; count 0 skips the test and repeats on.
    if (e.count != 0 && e.calls == e.count) {
        e.alive = false;
        return wait;
    }
    const auto late = static_cast<int32_t>(os::TickCount() - e.last - e.repeatInterval);
    return late <= static_cast<int32_t>(wait) ? kBusyWait : wait;
}

void CIntervalTimer::ThreadProc() {
    {
        CCriticalLock lock(m_Lock);
        m_Ended = false;
    }
    while (IsRunning()) {
        DWORD wait = kIdleWait;
        {
            CCriticalLock lock(m_Lock);
            Purge();
            // Entries are appended and deleted only by Purge, so the walk
            // survives callbacks that add or remove entries.
            for (size_t i = 0; i < m_Active.size(); ++i) wait = Visit(*m_Active[i], wait, lock);
            // Deletes entries that ended during this pass before the wait, so WaitUntilGone need
            // not sit through it, and takes in entries added by callbacks.
            Purge();
        }
        m_Wake.Wait(wait);
    }
    CCriticalLock lock(m_Lock);
    m_Ended = true;
}

// Wakes the thread so that it checks IsRunning() again without sitting out its wait.
void CIntervalTimer::OnStop() { m_Wake.Set(); }

}  // namespace TovoGameSDK4th::Base::Timer
