// The engine's one lock: a re-entrant critical section with an enter count,
// and its scoped holder.  Misuse is logged, never fatal.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace TovoGameSDK4th::Base::Thread {

class ICriticalSection {
public:
    virtual void Enter() = 0;
    virtual void Leave() = 0;
    virtual ~ICriticalSection() = default;
};

class CCriticalSection : public ICriticalSection {
public:
    CCriticalSection();
    ~CCriticalSection() override;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Enter() override;
    void Leave() override;
    // Number of Enter calls not yet matched by Leave (owner's recursion depth).
    int GetEnterCount() const { return m_EnterCount; }

private:
    // Locked by the outermost Enter only (see Enter).
    std::mutex m_Section;
    int m_EnterCount = 0;
    // The holder, for a virtual clock to see what a blocked thread waits for.
    std::atomic<std::thread::id> m_Owner{};
};

class CCriticalLock {
public:
    explicit CCriticalLock(CCriticalSection* section);
    explicit CCriticalLock(CCriticalSection& section) : CCriticalLock(&section) {}
    virtual ~CCriticalLock();
    CCriticalLock(const CCriticalLock&) = delete;
    CCriticalLock& operator=(const CCriticalLock&) = delete;

    virtual void Enter();
    virtual void Leave();

private:
    CCriticalSection* m_Section;
    int m_EnterCount = 0;
};

}  // namespace TovoGameSDK4th::Base::Thread
