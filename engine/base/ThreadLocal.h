// Per-thread values: one value per thread id, kept in a shared list.
#pragma once

#include <utility>
#include <vector>

#include "engine/base/CriticalSection.h"
#include "engine/base/Singleton.h"
#include "engine/base/Thread.h"

namespace TovoGameSDK4th::Base::Thread {

class ThreadLocalBase {
public:
    // Drops the calling thread's value.
    virtual void Erase() = 0;
    // Drops every thread's value.
    virtual void Clear() = 0;
    // A detached value no longer reaches back into the manager when destroyed.
    virtual void SetDetached(bool detached) = 0;
    virtual ~ThreadLocalBase() = default;
};

// Knows every per-thread value built before start-up; when it is created it
// registers a start-up callback that detaches them, so those built during
// static construction never reach back into it during exit.
class ThreadLocalManager {
public:
    ThreadLocalManager();
    virtual ~ThreadLocalManager() = default;

    static ThreadLocalManager* GetInstance() { return LazySingleton<ThreadLocalManager>::GetInstance(); }
    // The manager while it is alive, else null.
    static ThreadLocalManager* Peek() { return LazySingleton<ThreadLocalManager>::Peek(); }

    void Register(ThreadLocalBase* local);
    void Unregister(ThreadLocalBase* local);
    void DetachAll();
    size_t GetCount();

private:
    std::vector<ThreadLocalBase*> m_Locals;
    CCriticalSection m_Lock;
};

template <class T>
class ThreadLocal : public ThreadLocalBase {
public:
    ThreadLocal() { ThreadLocalManager::GetInstance()->Register(this); }
    ~ThreadLocal() override {
        ThreadLocal::Clear();
        if (m_Detached) return;
        if (ThreadLocalManager* manager = ThreadLocalManager::Peek()) manager->Unregister(this);
    }
    ThreadLocal(const ThreadLocal&) = delete;
    ThreadLocal& operator=(const ThreadLocal&) = delete;

    // The calling thread's value, or null when it has none.
    T* Get() {
        CCriticalLock lock(m_Lock);
        auto it = Find();
        return it != m_Values.end() ? it->second : nullptr;
    }
    void Set(const T& value) {
        CCriticalLock lock(m_Lock);
        auto it = Find();
        if (it != m_Values.end()) {
            *it->second = value;
            return;
        }
        m_Values.emplace_back(GetCurrentThreadId(), new T(value));
    }
    void Erase() override {
        CCriticalLock lock(m_Lock);
        auto it = Find();
        if (it == m_Values.end()) return;
        delete it->second;
        m_Values.erase(it);
    }
    void Clear() override {
        CCriticalLock lock(m_Lock);
        for (auto& entry : m_Values) delete entry.second;
        m_Values.clear();
    }
    void SetDetached(bool detached) override { m_Detached = detached; }
    bool IsDetached() const { return m_Detached; }

private:
    using Entry = std::pair<DWORD, T*>;
    typename std::vector<Entry>::iterator Find() {
        const DWORD id = GetCurrentThreadId();
        auto it = m_Values.begin();
        while (it != m_Values.end() && it->first != id) ++it;
        return it;
    }

    std::vector<Entry> m_Values;
    bool m_Detached = false;
    CCriticalSection m_Lock;
};

// Per-thread COM start-up with a count: only the first call on a thread
// starts COM and only the matching last call stops it.  This system has no
// COM; starting it always succeeds.
bool ComInitializeThread();
void ComUninitializeThread();
// The calling thread's start-up count (0 when it has none).
int GetComInitializeCount();

}  // namespace TovoGameSDK4th::Base::Thread
