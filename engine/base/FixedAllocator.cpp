/*
 * Serves blocks of varying size from one arena. Free space is a list of nodes between the
 * sentinels m_Head and m_Tail, with no two areas touching; Alloc picks a place with FindPlace and
 * cuts it out with PutArea, while Free checks the block's header and merges the area back with
 * GiveBack. The nodes live in memory from m_NodeAllocator, which must outlive this object.
 */
#include "engine/base/FixedAllocator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/base/DebugLog.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Allocator {

CFixedAllocator::CFixedAllocator(IAllocator* nodeAllocator, unsigned arenaSize, unsigned threshold)
    : m_NodeAllocator(nodeAllocator), m_ArenaSize(arenaSize), m_Threshold(threshold) {
    m_Head.next = &m_Tail;
    m_Tail.prev = &m_Head;
    m_Arena = static_cast<unsigned char*>(calloc(static_cast<size_t>(arenaSize) + 1, 1));
    if (m_Arena == nullptr) return;
    // The tail lies one byte past the arena's end, so an area that reaches the end never looks
    // adjacent to it and GiveBack cannot merge with a sentinel.
    m_Tail.address = ArenaBegin() + arenaSize + 1;
    if (arenaSize == 0) return;
    if (Node* all = NewNode(ArenaBegin(), arenaSize)) LinkAfter(all, &m_Head);
}

CFixedAllocator::~CFixedAllocator() {
    if (m_Arena == nullptr) return;
    const uint32_t used = GetUsedSize();
    if (used != 0) {
        char text[64];
        snprintf(text, sizeof(text), "MemoryLeak!  :  [Size] %d byte", static_cast<int>(used));
        ReportMemoryLeak("CFixedAllocator", text);
    }
    while (m_Head.next != &m_Tail) {
        Node* node = m_Head.next;
        Unlink(node);
        m_NodeAllocator->Free(node);
    }
    free(m_Arena);
}

CFixedAllocator::Node* CFixedAllocator::NewNode(uintptr_t address, uint32_t size) {
    void* memory = m_NodeAllocator != nullptr ? m_NodeAllocator->Alloc(sizeof(Node)) : nullptr;
    if (memory == nullptr) return nullptr;
    return new (memory) Node{nullptr, nullptr, address, size};
}

void CFixedAllocator::LinkAfter(Node* node, Node* after) {
    node->prev = after;
    node->next = after->next;
    after->next->prev = node;
    after->next = node;
}

void CFixedAllocator::Unlink(Node* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
}

// n includes the header. In an unused 1000-byte arena with threshold 64, n = 14 goes to offset 0
// and n = 104 to offset 896, which keeps small and large blocks apart. 0 can mean "no place"
// because the arena's address is not null.
uintptr_t CFixedAllocator::FindPlace(uint32_t n) const {
    if (n < m_Threshold) {
        for (const Node* node = m_Head.next; node != &m_Tail; node = node->next) {
            if (node->size >= n) return node->address;
        }
        return 0;
    }
    for (const Node* node = m_Tail.prev; node != &m_Head; node = node->prev) {
        if (node->size >= n) return node->End() - n;
    }
    return 0;
}

void* CFixedAllocator::Alloc(size_t size) {
    if (m_Arena == nullptr || size > UINT32_MAX - kHeader) return nullptr;
    // A request for 0 bytes takes 1, so n is at least 5 and Free can reject a header of 4 or less.
    const uint32_t n = static_cast<uint32_t>(size == 0 ? 1 : size) + kHeader;
    const uintptr_t place = FindPlace(n);
    if (place == 0 || !PutArea(place, n)) return nullptr;
    unsigned char* block = m_Arena + (place - ArenaBegin());
    // Blocks may start at any byte, so the header is copied, not stored through a uint32_t
    // pointer.
    memcpy(block, &n, sizeof(n));
    return block + kHeader;
}

bool CFixedAllocator::PutArea(uintptr_t address, uint32_t n) {
    for (Node* node = m_Head.next; node != &m_Tail; node = node->next) {
        if (address < node->address || address >= node->End()) continue;
        if (n > node->End() - address) return false;
        if (address == node->address) {
            node->address += n;
            node->size -= n;
            if (node->size == 0) {
                Unlink(node);
                m_NodeAllocator->Free(node);
            }
            return true;
        }
        if (address + n == node->End()) {
            node->size -= n;
            return true;
        }
        // Cutting n = 20 at offset 40 out of a free 0..100 leaves 0..40 in node and 60..100 in
        // rest. rest is made first: it needs the old End(), and if it cannot be had the list is
        // unchanged.
        Node* rest = NewNode(address + n, static_cast<uint32_t>(node->End() - address - n));
        if (rest == nullptr) {
            DebugLog("%s", SJIS("CFixedAllocator::PutArea() pSmallAllocatorに失敗"));
            return false;
        }
        LinkAfter(rest, node);
        node->size = static_cast<uint32_t>(address - node->address);
        return true;
    }
    return false;
}

bool CFixedAllocator::Free(void* p) {
    if (m_Arena == nullptr) return false;
    if (p == nullptr) return true;
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    if (at < ArenaBegin() + kHeader || at >= ArenaBegin() + m_ArenaSize) return false;
    uint32_t n;
    memcpy(&n, m_Arena + (at - kHeader - ArenaBegin()), sizeof(n));
    // The length must fit between the block's start and the arena's end: in a 100-byte arena a
    // block at offset 50 can be at most 50 long.
    if (n <= kHeader || n > ArenaBegin() + m_ArenaSize - (at - kHeader)) return false;
    return GiveBack(at - kHeader, n);
}

bool CFixedAllocator::GiveBack(uintptr_t address, uint32_t n) {
    Node* node = m_Head.next;
    while (node != &m_Tail && node->address < address) node = node->next;
    Node* prev = node->prev;
    // An area that overlaps free space was freed already.
    if ((prev != &m_Head && prev->End() > address) || address + n > node->address) return false;
    // Giving back 10..30 between free 0..10 and 30..40 grows prev to 0..30, then takes in node to
    // make 0..40 and releases that node.
    if (prev != &m_Head && prev->End() == address) {
        prev->size += n;
        if (prev->End() == node->address) {
            prev->size += node->size;
            Unlink(node);
            m_NodeAllocator->Free(node);
        }
        return true;
    }
    if (address + n == node->address) {
        node->address = address;
        node->size += n;
        return true;
    }
    // Without a node the area stays counted as in use; the exit report shows it.
    if (Node* fresh = NewNode(address, n)) LinkAfter(fresh, prev);
    return true;
}

std::vector<std::pair<size_t, uint32_t>> CFixedAllocator::GetFreeAreas() const {
    std::vector<std::pair<size_t, uint32_t>> areas;
    for (const Node* node = m_Head.next; node != &m_Tail; node = node->next) {
        areas.emplace_back(node->address - ArenaBegin(), node->size);
    }
    return areas;
}

// Headers count as used: one Alloc(10) in a 1000-byte arena leaves 986 free, so this returns 14.
uint32_t CFixedAllocator::GetUsedSize() const {
    uint64_t free = 0;
    for (const Node* node = m_Head.next; node != &m_Tail; node = node->next) free += node->size;
    return static_cast<uint32_t>(m_ArenaSize - free);
}

}  // namespace TovoGameSDK4th::Base::Allocator
