// The router behind every global operator new and delete.
//
// Each allocation and free passes the manager's lock to the allocator in use
// (CAllocator: the C runtime heap).  The manager is created by the first
// allocation and destroyed by the last static sentry at exit, so it outlives
// the static objects of every unit that includes this header.  A free that
// arrives after the manager is gone goes straight to the C runtime heap,
// which is where all of the router's memory comes from.
//
// Builds with the address sanitizer keep the global operators but send them
// straight to malloc/free, so the sanitizer watches every object on its own;
// the router and the allocators are then exercised by direct calls.
#pragma once

#include <atomic>
#include <cstddef>

#include "engine/base/Allocator.h"
#include "engine/base/CriticalSection.h"

namespace TovoGameSDK4th::Base::Allocator {

class CAllocatorManager {
public:
    CAllocatorManager() = default;
    virtual ~CAllocatorManager() = default;
    CAllocatorManager(const CAllocatorManager&) = delete;
    CAllocatorManager& operator=(const CAllocatorManager&) = delete;

    // The first call prepares the allocator in use.
    void* _Alloc(size_t size, bool cleared = false);
    void _Free(void* p);
    bool IsInitialized() const { return m_Initialized; }

private:
    CAllocator m_Allocator;
    bool m_Initialized = false;
    Thread::CCriticalSection m_Lock;
};

// The state beside the manager: its pointer, the creating and deleting flags
// and the sentry count.  The process has one (GetAllocatorRouter); tests make
// their own.
class CAllocatorRouter {
public:
    constexpr CAllocatorRouter() = default;
    CAllocatorRouter(const CAllocatorRouter&) = delete;
    CAllocatorRouter& operator=(const CAllocatorRouter&) = delete;

    // Creates the manager when there is none; null on exhaustion.
    void* Alloc(size_t size) { return _Route(size, false); }
    // As Alloc, every byte zero.
    void* AllocCleared(size_t size) { return _Route(size, true); }
    // With no sentry left, each free also destroys the manager.
    void Free(void* p);
    void AddSentry() { ++m_SentryCount; }
    // One sentry fewer, then a free of null (the last one destroys the manager).
    void ReleaseSentry();

    CAllocatorManager* GetManager() const { return m_Manager.load(); }
    int GetSentryCount() const { return m_SentryCount.load(); }

private:
    void* _Route(size_t size, bool cleared);
    void DestroyManager();

    std::atomic<CAllocatorManager*> m_Manager{nullptr};
    std::atomic<bool> m_Creating{false};
    std::atomic<bool> m_Deleting{false};
    std::atomic<int> m_SentryCount{0};
};

CAllocatorRouter& GetAllocatorRouter();

// Raw buffers (files, archives, packed data, shader text, images): null on
// exhaustion, never an exception.
void* AllocMemory(size_t size);
// Zeroed, without a pass over memory that comes zeroed from the system.
void* AllocMemoryCleared(size_t size);
void FreeMemory(void* p);

// Keeps the manager alive until the static objects of its unit are gone.
class CAllocatorSentry {
public:
    CAllocatorSentry() { GetAllocatorRouter().AddSentry(); }
    ~CAllocatorSentry() { GetAllocatorRouter().ReleaseSentry(); }
    CAllocatorSentry(const CAllocatorSentry&) = delete;
    CAllocatorSentry& operator=(const CAllocatorSentry&) = delete;
};

namespace {
// One per unit that includes this header, built before the unit's own statics.
CAllocatorSentry s_AllocatorSentry;
}  // namespace

}  // namespace TovoGameSDK4th::Base::Allocator
