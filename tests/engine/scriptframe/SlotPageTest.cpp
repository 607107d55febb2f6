// The grid of a page of slots: its bounds, the page count and where each
// slot lies.
#include <gtest/gtest.h>

#include <utility>

#include "engine/scriptframe/SlotPage.h"

namespace gloam::testing {
namespace {

using DuruZudo::SlotGrid;

TEST(SlotGridTest, ColumnsTimesRowsStayWithinOneToFiveHundred) {
    struct Row {
        int columns, rows;
        int expectColumns, expectRows;
    };
    const Row rows[] = {
        {3, 2, 3, 2},       {0, 0, 1, 1},     {-3, 2, 1, 2},    {4, -1, 4, 1},   {500, 1, 500, 1},
        {1000, 1, 500, 1},  {1, 501, 1, 500}, {30, 30, 30, 16}, {600, 600, 500, 1},
        {25, 20, 25, 20},   {2147483647, 2147483647, 500, 1},
    };
    for (const Row& row : rows) {
        const SlotGrid grid = SlotGrid::Clamped(row.columns, row.rows);
        EXPECT_EQ(grid.columns, row.expectColumns) << row.columns << " x " << row.rows;
        EXPECT_EQ(grid.rows, row.expectRows) << row.columns << " x " << row.rows;
        EXPECT_GE(grid.PerPage(), 1);
        EXPECT_LE(grid.PerPage(), SlotGrid::kMaxSlots);
    }
    // Without the record a page holds one entry.
    EXPECT_EQ(SlotGrid{}.PerPage(), 1);
}

TEST(SlotGridTest, PagesAreAtLeastOne) {
    const SlotGrid grid = SlotGrid::Clamped(3, 2);
    const std::pair<int, int> rows[] = {{0, 1}, {1, 1}, {6, 1}, {7, 2}, {12, 2}, {13, 3}};
    for (const auto& [entries, pages] : rows) EXPECT_EQ(grid.PageCount(entries), pages) << entries;
    EXPECT_EQ(SlotGrid{}.PageCount(4), 4);
}

TEST(SlotGridTest, SlotsFillARowBeforeTheNext) {
    const SlotGrid grid = SlotGrid::Clamped(3, 2);
    const POINT origin{84, 88}, step{106, 86};
    const std::pair<int, POINT> rows[] = {{0, {84, 88}}, {2, {296, 88}}, {3, {84, 174}}, {5, {296, 174}}};
    for (const auto& [slot, at] : rows) {
        const POINT p = grid.Place(slot, origin, step);
        EXPECT_EQ(p.x, at.x) << slot;
        EXPECT_EQ(p.y, at.y) << slot;
    }
}

// Origins and steps come from a layout: a slot far along a step stops at
// the end of the int's range instead of wrapping round to the other side.
TEST(SlotGridTest, PlacesFarAlongAStepStopAtTheEndsOfInt) {
    const SlotGrid grid = SlotGrid::Clamped(3, 2);
    struct Row {
        POINT origin, step;
        int slot;
        POINT at;
    };
    const int max = 2147483647, min = -max - 1;
    const Row rows[] = {
        {{40, 40}, {max, max}, 4, {max, max}},     {{40, 40}, {min, min}, 5, {min + 40, min + 40}},
        {{max, min}, {1, -1}, 5, {max, min}},      {{min, max}, {-1, 1}, 1, {min, max}},
        {{-40, 40}, {min, max}, 1, {min, 40}},
    };
    for (const Row& r : rows) {
        const POINT p = grid.Place(r.slot, r.origin, r.step);
        EXPECT_EQ(p.x, r.at.x) << r.slot;
        EXPECT_EQ(p.y, r.at.y) << r.slot;
    }
}

}  // namespace
}  // namespace gloam::testing
