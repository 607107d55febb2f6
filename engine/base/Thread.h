// The worker-thread base class.  A worker overrides ThreadProc (or is given a
// callback) and watches IsRunning / Sleep to see a stop request.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "engine/base/Callback.h"
#include "engine/base/CriticalSection.h"
#include "engine/base/Event.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Thread {

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// The system's id of the calling thread.
DWORD GetCurrentThreadId();

class IThreadManager;

class IThread {
public:
    virtual void ThreadProc() = 0;
    virtual bool Start(int priority) = 0;
    virtual void Stop() = 0;
    virtual void RequestStop() = 0;
    virtual DWORD Suspend() = 0;
    virtual DWORD Resume() = 0;
    virtual bool IsRunning() = 0;
    virtual int GetPriority() = 0;
    virtual bool SetPriority(int priority) = 0;
    virtual DWORD GetThreadId() = 0;
    virtual void Sleep(DWORD milliseconds) = 0;
    virtual ~IThread() = default;
    virtual void OnStop() = 0;
    virtual bool StartWithCallback(Template::function_callback* callback, int priority) = 0;
    virtual void SetCallback(Template::function_callback* callback) = 0;
};

class CThread : public IThread {
public:
    static constexpr size_t kStackSize = 1048576;
    static constexpr DWORD kNoThread = 0xFFFFFFFFu;

    CThread();
    ~CThread() override;
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    void ThreadProc() override {}
    // Stops a thread started before, then runs a new one; returns once it
    // runs.  priority 0 keeps the default.
    bool Start(int priority = 0) override;
    // Asks the thread to stop and, unless called from the thread itself,
    // waits for it to end.
    void Stop() override;
    // Takes no lock: callable from any thread at any time.
    void RequestStop() override;
    // Suspension holds a thread only before its body starts (a thread created
    // with a priority waits there until resumed); a running thread cannot be
    // frozen here.  Both return the previous count.
    DWORD Suspend() override;
    DWORD Resume() override;
    bool IsRunning() override { return m_Running.load(); }
    int GetPriority() override;
    // Best effort: raising a thread above normal needs privileges the game
    // usually lacks, and is then quietly skipped.
    bool SetPriority(int priority) override;
    DWORD GetThreadId() override { return m_ThreadId.load(); }
    // From the thread itself: waits on the stop event (returns early on a stop
    // request).  From any other thread, or with 0: returns at once.
    void Sleep(DWORD milliseconds) override;
    void OnStop() override {}
    bool StartWithCallback(Template::function_callback* callback, int priority = 0) override;
    void SetCallback(Template::function_callback* callback) override;

    // The manager this thread registers with while it runs (the process one
    // unless set before Start).
    void SetThreadManager(IThreadManager* manager) { m_Manager = manager; }

private:
    static void* EntryPoint(void* self);
    void WaitWhileSuspended();
    void ApplyPriority();
    bool IsCallerThisThread();

    pthread_t m_Thread{};
    bool m_HasThread = false;
    std::atomic<DWORD> m_ThreadId{kNoThread};
    std::atomic<bool> m_Running{false};
    CEvent m_StartEvent;
    CEventManual m_StopEvent;
    Template::function_callback_obj<void> m_Callback;
    CCriticalSection m_Lock;
    IThreadManager* m_Manager = nullptr;

    std::atomic<int> m_Priority{0};
    std::mutex m_SuspendMutex;
    std::condition_variable m_SuspendCv;
    DWORD m_SuspendCount = 0;
};

}  // namespace TovoGameSDK4th::Base::Thread
