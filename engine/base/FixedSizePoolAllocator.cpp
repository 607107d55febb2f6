/*
 * Hands out equal blocks from one zeroed buffer. Alloc scans the in-use bytes for the first 0 and
 * sets it; Free turns an address back into a block index and clears that byte.
 */
#include "engine/base/FixedSizePoolAllocator.h"

#include <cstdio>
#include <cstdlib>

namespace TovoGameSDK4th::Base::Allocator {

CFixedSizePoolAllocator::CFixedSizePoolAllocator(unsigned blockSize, unsigned blockCount)
    : m_BlockSize(blockSize), m_BlockCount(blockCount) {
    if (blockSize == 0 || blockCount == 0) return;
    constexpr size_t kAlign = alignof(max_align_t);
    // Rounds up to the alignment: with kAlign 16, a blockSize of 20 gives a stride of 32.
    m_Stride = (static_cast<size_t>(blockSize) + kAlign - 1) / kAlign * kAlign;
    size_t bytes;
    // Each block costs its stride plus one in-use byte, so 10 blocks of stride 32 take 330 bytes.
    // On overflow the buffer stays null and Alloc returns null.
    if (__builtin_mul_overflow(m_Stride + 1, static_cast<size_t>(blockCount), &bytes)) return;
    m_Buffer = static_cast<unsigned char*>(calloc(bytes, 1));
}

CFixedSizePoolAllocator::~CFixedSizePoolAllocator() {
    if (m_Buffer == nullptr) return;
    for (unsigned i = 0; i < m_BlockCount; ++i) {
        if (InUse(i) == 0) continue;
        char text[64];
        snprintf(text, sizeof(text), "MemoryLeak!  :  0x%llX",
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(Block(i))));
        ReportMemoryLeak("CFixedSizePoolAllocator", text);
    }
    free(m_Buffer);
}

void* CFixedSizePoolAllocator::Alloc(size_t size) {
    if (m_Buffer == nullptr || size > m_BlockSize) return nullptr;
    for (unsigned i = 0; i < m_BlockCount; ++i) {
        if (InUse(i) != 0) continue;
        InUse(i) = 1;
        return Block(i);
    }
    return nullptr;
}

bool CFixedSizePoolAllocator::Free(void* p) {
    if (m_Buffer == nullptr) return false;
    if (p == nullptr) return true;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(m_Buffer);
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    if (at < begin) return false;
    const size_t offset = at - begin;
    // The remainder rejects addresses inside a block, the quotient those in the in-use bytes or
    // beyond.
    if (offset % m_Stride != 0 || offset / m_Stride >= m_BlockCount) return false;
    InUse(static_cast<unsigned>(offset / m_Stride)) = 0;
    return true;
}

unsigned CFixedSizePoolAllocator::GetUsedCount() const {
    unsigned used = 0;
    // In-use bytes are 0 or 1, so their sum is the count.
    for (unsigned i = 0; m_Buffer != nullptr && i < m_BlockCount; ++i) used += InUse(i);
    return used;
}

}  // namespace TovoGameSDK4th::Base::Allocator
