// Positions of scenario records by serial: for each serial the first
// position it was given.  Open addressing over a table of a power-of-two
// size, at most half full; serial 0 is never held (it names no record).
// Serials below the table size sit in their own slots, so the serials that
// files number one after the other are looked up along the table in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace DuruZudo {

class CSerialIndex {
public:
    static constexpr size_t kNone = SIZE_MAX;

    // Empties the index; the table keeps its size.
    void Clear();
    // Room for this many serials without growing.
    void Reserve(size_t count);
    // Notes the position of the serial unless it already has one; serial 0
    // and positions beyond 32 bits are passed over.
    void Insert(uint32_t serial, size_t position);
    // The position of the serial; kNone when it has none.
    size_t Find(uint32_t serial) const {
        if (serial == 0 || m_Slots.empty()) return kNone;
        const Slot& slot = m_Slots[_SlotOf(serial)];
        return slot.serial == serial ? slot.position : kNone;
    }
    bool Contains(uint32_t serial) const { return Find(serial) != kNone; }
    size_t Size() const { return m_Count; }

private:
    struct Slot {
        uint32_t serial = 0;  // 0: empty
        uint32_t position = 0;
    };

    // The slot holding the serial, or the empty one where it belongs.
    // The low bits pick the first slot, with the high ones folded in.
    size_t _SlotOf(uint32_t serial) const {
        const size_t mask = m_Slots.size() - 1;
        size_t slot = (serial ^ (serial >> m_Bits)) & mask;
        while (m_Slots[slot].serial != 0 && m_Slots[slot].serial != serial) slot = (slot + 1) & mask;
        return slot;
    }
    void _Rehash(size_t slots);

    std::vector<Slot> m_Slots;
    size_t m_Count = 0;
    int m_Bits = 0;  // of a slot number
};

}  // namespace DuruZudo
