// The allocator interface, the C-heap allocator every allocation of the
// program uses, and the two pool allocators of the engine's own make.
#pragma once

#include <cstddef>

namespace TovoGameSDK4th::Base::Allocator {

class IAllocator {
public:
    virtual void Initialize() = 0;
    // null when nothing fits.
    virtual void* Alloc(size_t size) = 0;
    // As Alloc, every byte zero.
    virtual void* AllocCleared(size_t size);
    // true when the pointer was this allocator's (or null) and is now free.
    virtual bool Free(void* p) = 0;
    virtual ~IAllocator() = default;
};

// The C runtime heap.
class CAllocator : public IAllocator {
public:
    // Prepares the pool singletons (they serve nothing of the program but
    // check for leaks at exit).
    void Initialize() override;
    void* Alloc(size_t size) override;
    // calloc: memory fresh from the system is not cleared again.
    void* AllocCleared(size_t size) override;
    bool Free(void* p) override;
};

class CFixedSizePoolAllocator;
class CFixedAllocator;

// 8192 blocks of 32 bytes; null once destroyed at exit.
CFixedSizePoolAllocator* GetSmallBlockAllocator();
// A 16 MiB arena whose free-list nodes come from GetSmallBlockAllocator;
// null once destroyed at exit.
CFixedAllocator* GetFixedAllocator();

// One line for a leak found when a pool is destroyed.
void ReportMemoryLeak(const char* title, const char* text);

}  // namespace TovoGameSDK4th::Base::Allocator
