#include "engine/base/Thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "engine/base/DebugLog.h"
#include "engine/base/ThreadManager.h"

namespace TovoGameSDK4th::Base::Thread {
namespace {

// Windows thread priority -> nice value of the thread.
int NiceOf(int priority) {
    if (priority >= THREAD_PRIORITY_TIME_CRITICAL) return -10;
    if (priority <= THREAD_PRIORITY_IDLE) return 19;
    return -priority * 3;
}

// Leaves every level the caller holds of `section` and enters them again
// when the scope ends, so a thread being joined may still take the lock.
class CFullRelease {
public:
    explicit CFullRelease(CCriticalSection& section) : m_Section(section), m_Count(section.GetEnterCount()) {
        for (int i = 0; i < m_Count; ++i) m_Section.Leave();
    }
    ~CFullRelease() {
        for (int i = 0; i < m_Count; ++i) m_Section.Enter();
    }

private:
    CCriticalSection& m_Section;
    int m_Count;
};

}  // namespace

// Asked on every device lookup of a draw: the kernel is asked once a thread.
DWORD GetCurrentThreadId() {
    thread_local const DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
    return id;
}

CThread::CThread() = default;

CThread::~CThread() {
    // Owners stop their thread first; a thread still attached here is
    // stopped and joined so it never outlives its object.
    bool attached;
    {
        CCriticalLock lock(m_Lock);
        attached = m_HasThread;
    }
    if (!attached) return;
    if (IsCallerThisThread()) {
        pthread_detach(m_Thread);
        return;
    }
    CThread::Stop();
}

bool CThread::IsCallerThisThread() { return m_ThreadId.load() == GetCurrentThreadId(); }

bool CThread::Start(int priority) {
    CCriticalLock lock(m_Lock);
    Stop();
    m_StartEvent.Reset();
    m_StopEvent.Reset();
    m_Running = true;
    m_Priority = 0;
    {
        std::lock_guard<std::mutex> g(m_SuspendMutex);
        m_SuspendCount = priority != 0 ? 1 : 0;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStackSize);
    const int rc = pthread_create(&m_Thread, &attr, &CThread::EntryPoint, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        DebugLog("CThread::Start() pthread_create failed (%d)", rc);
        m_ThreadId = 0;
        m_Running = false;
        return false;
    }
    m_HasThread = true;
    if (priority != 0) {
        SetPriority(priority);
        Resume();
    }
    m_StartEvent.Wait(INFINITE);
    return true;
}

void* CThread::EntryPoint(void* arg) {
    auto* self = static_cast<CThread*>(arg);
    self->m_ThreadId = GetCurrentThreadId();
    self->WaitWhileSuspended();
    if (self->m_Priority.load() != 0) self->ApplyPriority();
    IThreadManager* manager = self->m_Manager != nullptr ? self->m_Manager : GetThreadManager();
    manager->Add(self);
    self->m_StartEvent.Set();
    Template::function_callback_obj<void> callback;
    {
        CCriticalLock lock(self->m_Lock);
        callback = self->m_Callback;
    }
    if (callback.HasCallback()) {
        callback.Invoke();
    } else {
        self->ThreadProc();
    }
    {
        // Dropped under the lock: holders are only copied and released there.
        CCriticalLock lock(self->m_Lock);
        callback = Template::function_callback_obj<void>();
    }
    self->RequestStop();
    // The owner may destroy the object as soon as it is off the list.
    manager->Remove(self);
    return nullptr;
}

void CThread::Stop() {
    CCriticalLock lock(m_Lock);
    RequestStop();
    if (!m_HasThread || IsCallerThisThread()) return;
    const pthread_t thread = m_Thread;
    m_HasThread = false;
    m_ThreadId = kNoThread;
    {
        CFullRelease release(m_Lock);
        pthread_join(thread, nullptr);
    }
}

void CThread::RequestStop() {
    m_Running = false;
    m_StopEvent.Set();
    OnStop();
}

DWORD CThread::Suspend() {
    CCriticalLock lock(m_Lock);
    if (!m_HasThread) return 0;
    std::lock_guard<std::mutex> g(m_SuspendMutex);
    return m_SuspendCount++;
}

DWORD CThread::Resume() {
    CCriticalLock lock(m_Lock);
    if (!m_HasThread) return 0;
    std::lock_guard<std::mutex> g(m_SuspendMutex);
    const DWORD previous = m_SuspendCount;
    if (m_SuspendCount > 0 && --m_SuspendCount == 0) m_SuspendCv.notify_all();
    return previous;
}

void CThread::WaitWhileSuspended() {
    std::unique_lock<std::mutex> g(m_SuspendMutex);
    m_SuspendCv.wait(g, [this] { return m_SuspendCount == 0; });
}

int CThread::GetPriority() {
    CCriticalLock lock(m_Lock);
    return m_HasThread ? m_Priority.load() : 0;
}

bool CThread::SetPriority(int priority) {
    CCriticalLock lock(m_Lock);
    if (!m_HasThread) return false;
    m_Priority = priority;
    if (m_ThreadId.load() != kNoThread && m_ThreadId.load() != 0) ApplyPriority();
    return true;
}

void CThread::ApplyPriority() {
    const DWORD id = m_ThreadId.load();
    if (id == kNoThread || id == 0) return;
    // Refused without privileges for raised priorities: best effort only.
    setpriority(PRIO_PROCESS, static_cast<id_t>(id), NiceOf(m_Priority.load()));
}

void CThread::Sleep(DWORD milliseconds) {
    if (milliseconds == 0 || !IsCallerThisThread()) return;
    m_StopEvent.Wait(milliseconds);
}

bool CThread::StartWithCallback(Template::function_callback* callback, int priority) {
    CCriticalLock lock(m_Lock);
    m_Callback.SetCallback(callback);
    return Start(priority);
}

void CThread::SetCallback(Template::function_callback* callback) {
    CCriticalLock lock(m_Lock);
    m_Callback.SetCallback(callback);
}

}  // namespace TovoGameSDK4th::Base::Thread
