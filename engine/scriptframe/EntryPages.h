// The entry pages of the script frame's gallery and replay screens: a list
// shown one category at a time as pages of slots laid out in a grid, each
// slot a back picture, a thumbnail, a frame picture that takes the clicks
// and a thumbnail hover effect.  An entry the player has not seen yet shows
// the locked cells of its frame and back pictures and nothing else.
#pragma once

#include <string>
#include <vector>

#include "engine/scenario/ConfigData.h"
#include "platform/os/WinTypes.h"

namespace DuruZudo {

// One list entry as the pages show it.
struct EntryPageItem {
    int category = 0;
    std::string thumbnail;
    std::string hover;
    bool seen = false;
    bool operator==(const EntryPageItem&) const = default;
};

// The gallery list (seen: a variation is seen) and the replay list (seen:
// its flag in E is set), in file order.
std::vector<EntryPageItem> CgViewPageItems(const CConfigData& config);
std::vector<EntryPageItem> PlayViewPageItems(const CConfigData& config);

// The slots of a page, "#page_frame_num": columns x rows, each at least 1
// and together at most 500, so a page always holds an entry and the slot
// tables are never overrun.
struct EntryPageGrid {
    static constexpr int kMaxSlots = 500;
    int columns = 1;
    int rows = 1;

    static EntryPageGrid Clamped(int columns, int rows);
    int PerPage() const { return columns * rows; }
    // Pages for that many entries, at least 1.
    int PageCount(int entries) const;
    // Slot i lies at column i mod columns, row i div columns.
    POINT Place(int slot, POINT origin, POINT step) const;
};

}  // namespace DuruZudo
