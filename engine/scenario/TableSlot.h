// Checked access to one slot of a fixed table of saved values (the flags,
// values and strings of the game and system data).  Indexes come from
// scripts, scenario commands and list files, so every one is tested: an index
// outside the table reads as the empty value (0 or "") and a write there is
// ignored, each with one log line naming the accessor.
#pragma once

#include <cstddef>
#include <utility>

namespace DuruZudo {

void ReportSlotOutOfRange(const char* accessor, int index);

template <class Table>
bool IsSlotIndex(const Table& table, int index) {
    return index >= 0 && static_cast<size_t>(index) < table.size();
}

template <class Table>
const typename Table::value_type& ReadSlot(const Table& table, int index, const char* accessor) {
    static const typename Table::value_type empty{};
    if (IsSlotIndex(table, index)) return table[static_cast<size_t>(index)];
    ReportSlotOutOfRange(accessor, index);
    return empty;
}

template <class Table, class Value>
void WriteSlot(Table& table, int index, Value&& value, const char* accessor) {
    if (IsSlotIndex(table, index)) {
        table[static_cast<size_t>(index)] = std::forward<Value>(value);
        return;
    }
    ReportSlotOutOfRange(accessor, index);
}

}  // namespace DuruZudo
