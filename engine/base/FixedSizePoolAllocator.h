// A pool of equal blocks with an in-use byte each.  Takes no lock of its own.
#pragma once

#include <cstdint>

#include "engine/base/Allocator.h"

namespace TovoGameSDK4th::Base::Allocator {

class CFixedSizePoolAllocator : public IAllocator {
public:
    // Blocks start on max_align_t boundaries; the in-use bytes follow the
    // blocks.  The buffer is null when it cannot be had.
    CFixedSizePoolAllocator(unsigned blockSize, unsigned blockCount);
    // Reports every block still in use, then frees the buffer.
    ~CFixedSizePoolAllocator() override;
    CFixedSizePoolAllocator(const CFixedSizePoolAllocator&) = delete;
    CFixedSizePoolAllocator& operator=(const CFixedSizePoolAllocator&) = delete;

    void Initialize() override {}
    // The first free block; null when all are taken or the request is larger
    // than a block.
    void* Alloc(size_t size) override;
    // false for a pointer that is not the start of one of this pool's blocks.
    bool Free(void* p) override;

    unsigned GetBlockSize() const { return m_BlockSize; }
    unsigned GetBlockCount() const { return m_BlockCount; }
    unsigned GetUsedCount() const;
    bool HasBuffer() const { return m_Buffer != nullptr; }

private:
    unsigned char* Block(unsigned i) const { return m_Buffer + static_cast<size_t>(i) * m_Stride; }
    unsigned char& InUse(unsigned i) const { return m_Buffer[static_cast<size_t>(m_BlockCount) * m_Stride + i]; }

    unsigned m_BlockSize;
    unsigned m_BlockCount;
    size_t m_Stride = 0;
    unsigned char* m_Buffer = nullptr;
};

}  // namespace TovoGameSDK4th::Base::Allocator
