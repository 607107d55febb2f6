// The list of running engine threads: stops them all once, waits for them.
#pragma once

#include <vector>

#include "engine/base/CriticalSection.h"
#include "engine/base/Event.h"
#include "engine/base/Singleton.h"

namespace TovoGameSDK4th::Base::Thread {

class IThread;

class IThreadManager {
public:
    virtual bool StopAll() = 0;
    virtual void WaitAll() = 0;
    virtual void Add(IThread* thread) = 0;
    virtual void Remove(IThread* thread) = 0;
    virtual ~IThreadManager() = default;
};

class CThreadManager : public IThreadManager {
public:
    CThreadManager() = default;

    static CThreadManager* GetInstance() { return LazySingleton<CThreadManager>::GetInstance(); }

    // Asks every listed thread to stop until the list is empty (or holds only
    // the caller).  Runs once per manager: later calls return false at once.
    bool StopAll() override;
    // Returns when no thread is listed.
    void WaitAll() override;
    void Add(IThread* thread) override;
    void Remove(IThread* thread) override;

    size_t GetCount();

private:
    std::vector<IThread*> m_Threads;
    CEvent m_StopAllChange;
    CEvent m_WaitAllChange;
    CCriticalSection m_ListLock;
    bool m_StoppedOnce = false;
    CCriticalSection m_StopOnceLock;
};

inline IThreadManager* GetThreadManager() { return CThreadManager::GetInstance(); }

}  // namespace TovoGameSDK4th::Base::Thread
