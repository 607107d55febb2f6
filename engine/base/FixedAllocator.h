// An arena with a free list in rising address order.  Each block carries a
// 4-byte header with its whole length; small requests are placed lowest
// first fit, large ones highest first fit.  Takes no lock of its own.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/base/Allocator.h"

namespace TovoGameSDK4th::Base::Allocator {

class CFixedAllocator : public IAllocator {
public:
    // nodeAllocator (not owned) supplies the free-list nodes.
    CFixedAllocator(IAllocator* nodeAllocator, unsigned arenaSize, unsigned threshold);
    // Reports space still in use, gives the nodes back, frees the arena.
    ~CFixedAllocator() override;
    CFixedAllocator(const CFixedAllocator&) = delete;
    CFixedAllocator& operator=(const CFixedAllocator&) = delete;

    void Initialize() override {}
    void* Alloc(size_t size) override;
    // false for a pointer outside the arena, a damaged header or an area that
    // is already free.
    bool Free(void* p) override;

    unsigned char* GetArena() const { return m_Arena; }
    // The free areas as (offset into the arena, size), lowest first.
    std::vector<std::pair<size_t, uint32_t>> GetFreeAreas() const;
    // Bytes the free list does not account for (what the exit report shows).
    uint32_t GetUsedSize() const;

private:
    struct Node {
        Node* prev;
        Node* next;
        uintptr_t address;
        uint32_t size;
        uintptr_t End() const { return address + size; }
    };
    static constexpr uint32_t kHeader = 4;

    bool PutArea(uintptr_t address, uint32_t n);
    bool GiveBack(uintptr_t address, uint32_t n);
    Node* NewNode(uintptr_t address, uint32_t size);
    void LinkAfter(Node* node, Node* after);
    void Unlink(Node* node);
    uintptr_t FindPlace(uint32_t n) const;
    uintptr_t ArenaBegin() const { return reinterpret_cast<uintptr_t>(m_Arena); }

    IAllocator* m_NodeAllocator;
    uint32_t m_ArenaSize;
    uint32_t m_Threshold;
    unsigned char* m_Arena = nullptr;
    Node m_Head{};
    Node m_Tail{};
};

}  // namespace TovoGameSDK4th::Base::Allocator
