#include "engine/scriptframe/EntryPages.h"

#include <algorithm>

#include "engine/scriptframe/CgViewInnerCursor.h"

namespace DuruZudo {

std::vector<EntryPageItem> CgViewPageItems(const CConfigData& config) {
    std::vector<EntryPageItem> items;
    for (const CgViewEntry& entry : config.GetCgViewList()) {
        items.push_back({entry.category, entry.thumbnail, entry.secondName, IsCgViewEntrySeen(config, entry)});
    }
    return items;
}

std::vector<EntryPageItem> PlayViewPageItems(const CConfigData& config) {
    std::vector<EntryPageItem> items;
    for (const PlayViewEntry& entry : config.GetPlayViewList()) {
        items.push_back({entry.id, entry.name, entry.secondName, config.IsPlayViewSeen(entry.firstValue)});
    }
    return items;
}

EntryPageGrid EntryPageGrid::Clamped(int columns, int rows) {
    EntryPageGrid grid;
    grid.columns = std::clamp(columns, 1, kMaxSlots);
    grid.rows = std::clamp(rows, 1, kMaxSlots / grid.columns);
    return grid;
}

int EntryPageGrid::PageCount(int entries) const {
    const int perPage = std::max(PerPage(), 1);
    return std::max((entries + perPage - 1) / perPage, 1);
}

POINT EntryPageGrid::Place(int slot, POINT origin, POINT step) const {
    const int column = slot % std::max(columns, 1);
    const int row = slot / std::max(columns, 1);
    return POINT{origin.x + column * step.x, origin.y + row * step.y};
}

}  // namespace DuruZudo
