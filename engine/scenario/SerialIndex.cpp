/*
 * Fills, grows and empties the serial table, whose power-of-two size lets a mask wrap the probing.
 */
#include "engine/scenario/SerialIndex.h"

#include <algorithm>
#include <bit>

namespace DuruZudo {

namespace {

constexpr size_t kSmallestTable = 16;

}  // namespace

void CSerialIndex::Clear() {
    std::fill(m_Slots.begin(), m_Slots.end(), Slot{});
    m_Count = 0;
}

void CSerialIndex::Reserve(size_t count) {
    const size_t wanted = std::bit_ceil(std::max(kSmallestTable, count * 2));
    if (wanted > m_Slots.size()) _Rehash(wanted);
}

void CSerialIndex::Insert(uint32_t serial, size_t position) {
    if (serial == 0 || position > UINT32_MAX) return;
    // Growing before the search keeps an empty slot for probing to stop at: with 16 slots, a ninth
    // serial doubles them.
    if ((m_Count + 1) * 2 > m_Slots.size()) _Rehash(std::max(kSmallestTable, m_Slots.size() * 2));
    Slot& slot = m_Slots[_SlotOf(serial)];
    if (slot.serial == serial) return;
    slot = Slot{serial, static_cast<uint32_t>(position)};
    ++m_Count;
}

void CSerialIndex::_Rehash(size_t slots) {
    std::vector<Slot> old(slots);
    old.swap(m_Slots);
    // _SlotOf uses m_Bits and the new table, so both are set before refilling.
    m_Bits = std::countr_zero(slots);
    for (const Slot& slot : old) {
        if (slot.serial != 0) m_Slots[_SlotOf(slot.serial)] = slot;
    }
}

}  // namespace DuruZudo
