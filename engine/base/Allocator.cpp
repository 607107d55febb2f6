/*
 * Serves memory from the C heap and hands out two pool singletons, each built on first request. A
 * flag beside each singleton goes up when its destruction starts, and from then on its getter
 * answers null instead of a dead object.
 */
#include "engine/base/Allocator.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/DebugLog.h"
#include "engine/base/FixedAllocator.h"
#include "engine/base/FixedSizePoolAllocator.h"

namespace TovoGameSDK4th::Base::Allocator {

void* IAllocator::AllocCleared(size_t size) {
    void* p = Alloc(size);
    if (p) std::memset(p, 0, size);
    return p;
}

void CAllocator::Initialize() {
    // A manager re-created late in exit may find the singletons gone.
    if (IAllocator* pool = GetSmallBlockAllocator()) pool->Initialize();
    if (IAllocator* arena = GetFixedAllocator()) arena->Initialize();
}

void* CAllocator::Alloc(size_t size) { return malloc(size); }

void* CAllocator::AllocCleared(size_t size) { return calloc(1, size); }

bool CAllocator::Free(void* p) {
    free(p);
    return true;
}

namespace {

// A function-local singleton that answers null once exit destroyed it.
template <class T>
struct ExitAware {
    template <class... Args>
    explicit ExitAware(bool& gone, Args... args) : gone(gone), allocator(args...) {}
    // Runs before the allocator member is destroyed, so the getter already answers null during
    // that teardown.
    ~ExitAware() { gone = true; }
    bool& gone;
    T allocator;
};

// Plain bools have no destructor, so they stay readable after the singletons are gone.
bool g_PoolGone = false;
bool g_ArenaGone = false;

}  // namespace

CFixedSizePoolAllocator* GetSmallBlockAllocator() {
    if (g_PoolGone) return nullptr;
    static ExitAware<CFixedSizePoolAllocator> s_Pool(g_PoolGone, 32u, 8192u);
    return &s_Pool.allocator;
}

CFixedAllocator* GetFixedAllocator() {
    if (g_ArenaGone) return nullptr;
    // The argument completes the pool before the arena, so at exit the arena is destroyed first.
    static ExitAware<CFixedAllocator> s_Arena(g_ArenaGone, GetSmallBlockAllocator(), 0x1000000u, 409600u);
    return &s_Arena.allocator;
}

void ReportMemoryLeak(const char* title, const char* text) { DebugLog("%s: %s", title, text); }

}  // namespace TovoGameSDK4th::Base::Allocator
