// Timed callbacks on a thread of their own: each entry is called first after
// one interval, then repeatedly after another.  Every application object owns
// one; sound fades and repeated plays are its main users.
#pragma once

#include <memory>
#include <vector>

#include "engine/base/Callback.h"
#include "engine/base/CriticalSection.h"
#include "engine/base/Event.h"
#include "engine/base/Thread.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Timer {

class IIntervalTimer {
public:
    // Takes ownership of the callback.  Returns the entry's id, or 0 (and adds
    // nothing) for a null callback.  count 0 calls without end.
    virtual DWORD Add(Template::function_callback* callback, DWORD firstInterval,
                      DWORD repeatInterval, DWORD count) = 0;
    virtual void Remove(DWORD id) = 0;
    virtual void RemoveAll() = 0;
    // While paused an entry is not called, and the paused span does not count
    // towards its next call.
    virtual void Pause(DWORD id) = 0;
    virtual void Resume(DWORD id) = 0;
    // Returns once no entry with this id is left, so that what its callback
    // uses may be freed.
    virtual void WaitUntilGone(DWORD id) = 0;
    virtual ~IIntervalTimer() = default;
};

class CIntervalTimer : public IIntervalTimer, public Thread::CThread {
public:
    // Starts the timer thread at the highest priority, unless told to leave
    // that to StartThread (an application starts its timer with its thread).
    explicit CIntervalTimer(bool startThread = true);
    // Stops the thread, then deletes every entry.
    ~CIntervalTimer() override;

    DWORD Add(Template::function_callback* callback, DWORD firstInterval, DWORD repeatInterval,
              DWORD count) override;
    void Remove(DWORD id) override;
    void RemoveAll() override;
    void Pause(DWORD id) override;
    void Resume(DWORD id) override;
    // The thread's own Resume stays reachable beside the entries' one.
    using Thread::CThread::Resume;
    void WaitUntilGone(DWORD id) override;

    // Starts the timer thread at the highest priority.
    bool StartThread();

    void ThreadProc() override;
    void OnStop() override;

    // The id after `last`: ids skip 0, 0xFFFFFFFE and 0xFFFFFFFF, so after
    // 0xFFFFFFFD comes 1.
    static DWORD NextId(DWORD last);

private:
    static constexpr DWORD kIdleWait = 50;
    static constexpr DWORD kBusyWait = 1;

    struct Entry {
        bool alive = true;
        DWORD id = 0;
        Template::function_callback_obj<void> callback;
        DWORD firstInterval = 0;
        DWORD repeatInterval = 0;
        DWORD count = 0;
        DWORD last = 0;
        DWORD calls = 0;
        bool paused = false;
        DWORD pausedAt = 0;
    };
    using EntryList = std::vector<std::unique_ptr<Entry>>;

    // Under the lock: drops dead entries and moves the pending ones into the
    // active list.  Only the timer thread (and the destructor) calls it.
    void Purge();
    // Under `lock`: calls the entry when it is due (leaving the lock for the
    // call) and returns the wait before the next pass.
    DWORD Visit(Entry& entry, DWORD wait, Thread::CCriticalLock& lock);
    // Under the lock: the first entry with this id in `list` that passes `pick`.
    template <class Pick>
    static Entry* FindFirst(EntryList& list, DWORD id, Pick pick);
    bool HasEntry(DWORD id);

    EntryList m_Active;
    EntryList m_Pending;
    DWORD m_LastId = 1;
    // True once the thread procedure has returned (or while it never started).
    bool m_Ended = true;
    Thread::CEvent m_Wake;
    Thread::CCriticalSection m_Lock;
};

}  // namespace TovoGameSDK4th::Base::Timer
