#include "engine/base/Allocator.h"

#include <cstdlib>

#include "engine/base/DebugLog.h"
#include "engine/base/FixedAllocator.h"
#include "engine/base/FixedSizePoolAllocator.h"

namespace TovoGameSDK4th::Base::Allocator {

void CAllocator::Initialize() {
    GetSmallBlockAllocator()->Initialize();
    GetFixedAllocator()->Initialize();
}

void* CAllocator::Alloc(size_t size) { return malloc(size); }

bool CAllocator::Free(void* p) {
    free(p);
    return true;
}

CFixedSizePoolAllocator* GetSmallBlockAllocator() {
    static CFixedSizePoolAllocator s_Pool(32, 8192);
    return &s_Pool;
}

CFixedAllocator* GetFixedAllocator() {
    static CFixedAllocator s_Arena(GetSmallBlockAllocator(), 0x1000000, 409600);
    return &s_Arena;
}

void ReportMemoryLeak(const char* title, const char* text) { DebugLog("%s: %s", title, text); }

}  // namespace TovoGameSDK4th::Base::Allocator
