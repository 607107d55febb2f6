/*
 * Sends the global operator new and delete through one router to a manager that locks around the C
 * heap. The router creates its manager on the first allocation and destroys it on a free that
 * finds no sentry left. Aligned allocations skip the router on the way in but pass through it on
 * release. The throwing and nothrow forms share one retry loop around the new handler.
 */
#include "engine/base/AllocatorManager.h"

#include <cstdlib>
#include <new>

namespace TovoGameSDK4th::Base::Allocator {

void* CAllocatorManager::_Alloc(size_t size, bool cleared) {
    Thread::CCriticalLock lock(m_Lock);
    if (!m_Initialized) {
        // Set before the call, so a nested allocation that came back here would not initialize
        // again.
        m_Initialized = true;
        m_Allocator.Initialize();
    }
    return cleared ? m_Allocator.AllocCleared(size) : m_Allocator.Alloc(size);
}

void CAllocatorManager::_Free(void* p) {
    Thread::CCriticalLock lock(m_Lock);
    m_Allocator.Free(p);
}

void* CAllocatorRouter::_Route(size_t size, bool cleared) {
    // While a manager is being built, allocations go straight to the heap; one made by its
    // constructor would otherwise find no manager and start another.
    if (m_Creating.load()) return cleared ? calloc(1, size) : malloc(size);
    CAllocatorManager* manager = m_Manager.load();
    if (manager == nullptr) {
        m_Creating = true;
        // malloc with placement new, because a plain new expression would come back into this
        // function.
        void* memory = malloc(sizeof(CAllocatorManager));
        CAllocatorManager* made = memory != nullptr ? new (memory) CAllocatorManager : nullptr;
        // Two threads can both build a manager, but only one swaps it in for null. The loser's
        // failed exchange loads the winner's pointer into manager, so it drops its own and uses
        // that one.
        if (made != nullptr && !m_Manager.compare_exchange_strong(manager, made)) {
            made->~CAllocatorManager();
            free(made);
        } else {
            manager = made;
        }
        // Lowered before the null check, so after a failed malloc the next allocation tries again.
        m_Creating = false;
        if (manager == nullptr) return nullptr;
    }
    return manager->_Alloc(size, cleared);
}

void CAllocatorRouter::Free(void* p) {
    if (m_Deleting.load()) {
        free(p);
        return;
    }
    CAllocatorManager* manager = m_Manager.load();
    if (manager != nullptr) {
        manager->_Free(p);
    } else {
        free(p);
    }
    // When the last sentry goes, the count drops from 1 to 0 and the free of null that follows
    // ends here.
    if (m_SentryCount.load() == 0) DestroyManager();
}

void CAllocatorRouter::DestroyManager() {
    CAllocatorManager* manager = m_Manager.load();
    if (manager == nullptr) return;
    m_Deleting = true;
    // The pointer becomes null before the destructor runs, and only the caller whose exchange
    // succeeds destroys the manager.
    if (m_Manager.compare_exchange_strong(manager, nullptr)) {
        manager->~CAllocatorManager();
        free(manager);
    }
    m_Deleting = false;
}

void CAllocatorRouter::ReleaseSentry() {
    --m_SentryCount;
    Free(nullptr);
}

namespace {
// constinit makes the router ready before any dynamic initialization, so a static constructor in
// any unit can already allocate.
constinit CAllocatorRouter g_Router;
}  // namespace

CAllocatorRouter& GetAllocatorRouter() { return g_Router; }

void* AllocMemory(size_t size) { return g_Router.Alloc(size); }
void* AllocMemoryCleared(size_t size) { return g_Router.AllocCleared(size); }
void FreeMemory(void* p) { g_Router.Free(p); }

}  // namespace TovoGameSDK4th::Base::Allocator

// The program's global operator new and delete.  Every form ends in the C
// runtime heap, so memory from any form may be given back through any delete.
// The throwing forms throw std::bad_alloc on exhaustion (after the new
// handler, if one is installed, gave up); the nothrow forms return null.

namespace {

using TovoGameSDK4th::Base::Allocator::GetAllocatorRouter;

void* TryAlloc(size_t size) {
    // malloc(0) may return null, which the retry loop would take for exhaustion.
    if (size == 0) size = 1;
#ifdef GLOAM_SANITIZE
    return malloc(size);
#else
    return GetAllocatorRouter().Alloc(size);
#endif
}

void* TryAllocAligned(size_t size, std::align_val_t alignment) {
    size_t align = static_cast<size_t>(alignment);
    // posix_memalign rejects an alignment that is not a multiple of the pointer size, so with
    // 8-byte pointers 4 is raised to 8.
    if (align < sizeof(void*)) align = sizeof(void*);
    void* p = nullptr;
    return posix_memalign(&p, align, size == 0 ? 1 : size) == 0 ? p : nullptr;
}

void Release(void* p) {
#ifdef GLOAM_SANITIZE
    free(p);
#else
    GetAllocatorRouter().Free(p);
#endif
}

template <class Try>
void* AllocOrThrow(Try attempt) {
    // Ends when an attempt succeeds, no handler is installed, or the handler throws; a handler
    // that returns leads to another attempt.
    for (;;) {
        if (void* p = attempt()) return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

template <class Try>
void* AllocOrNull(Try attempt) noexcept {
    // The handler still runs for nothrow forms; whatever it throws becomes null too.
    try {
        return AllocOrThrow(attempt);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

void* operator new(size_t size) {
    return AllocOrThrow([size] { return TryAlloc(size); });
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return AllocOrNull([size] { return TryAlloc(size); });
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }

void* operator new(size_t size, std::align_val_t alignment) {
    return AllocOrThrow([=] { return TryAllocAligned(size, alignment); });
}
void* operator new[](size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocOrNull([=] { return TryAllocAligned(size, alignment); });
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
    return operator new(size, alignment, tag);
}

// The size and alignment forms ignore their extra arguments, since free needs only the pointer.
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
