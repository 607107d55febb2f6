// The entry pages of the gallery and replay screens: the grid of a page,
// the page count, and the two lists with their seen tests.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/scriptframe/EntryPages.h"
#include "support/TempDir.h"
#include "tests/engine/scriptframe/ReplayFlags.h"

namespace gloam::testing {
namespace {

using DuruZudo::CConfigData;
using DuruZudo::EntryPageGrid;
using DuruZudo::EntryPageItem;

TEST(EntryPageGridTest, ColumnsTimesRowsStayWithinOneToFiveHundred) {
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
        const EntryPageGrid grid = EntryPageGrid::Clamped(row.columns, row.rows);
        EXPECT_EQ(grid.columns, row.expectColumns) << row.columns << " x " << row.rows;
        EXPECT_EQ(grid.rows, row.expectRows) << row.columns << " x " << row.rows;
        EXPECT_GE(grid.PerPage(), 1);
        EXPECT_LE(grid.PerPage(), EntryPageGrid::kMaxSlots);
    }
    // Without the record a page holds one entry.
    EXPECT_EQ(EntryPageGrid{}.PerPage(), 1);
}

TEST(EntryPageGridTest, PagesAreAtLeastOne) {
    const EntryPageGrid grid = EntryPageGrid::Clamped(3, 2);
    const std::pair<int, int> rows[] = {{0, 1}, {1, 1}, {6, 1}, {7, 2}, {12, 2}, {13, 3}};
    for (const auto& [entries, pages] : rows) EXPECT_EQ(grid.PageCount(entries), pages) << entries;
    EXPECT_EQ(EntryPageGrid{}.PageCount(4), 4);
}

TEST(EntryPageGridTest, SlotsFillARowBeforeTheNext) {
    const EntryPageGrid grid = EntryPageGrid::Clamped(3, 2);
    const POINT origin{84, 88}, step{106, 86};
    const std::pair<int, POINT> rows[] = {{0, {84, 88}}, {2, {296, 88}}, {3, {84, 174}}, {5, {296, 174}}};
    for (const auto& [slot, at] : rows) {
        const POINT p = grid.Place(slot, origin, step);
        EXPECT_EQ(p.x, at.x) << slot;
        EXPECT_EQ(p.y, at.y) << slot;
    }
}

class EntryListTest : public ::testing::Test {
protected:
    void SetUp() override { here.emplace(dir.Path()); }
    void TearDown() override {
        config.reset();
        here.reset();
    }

    TempDir dir;
    std::optional<ScopedCurrentDirectory> here;
    std::optional<CConfigData> config;
};

TEST_F(EntryListTest, AGalleryEntryIsSeenWhenOneOfItsVariationsIs) {
    dir.Write("cfg/cg_view.ini",
              "#p 0 t0.bmp h0.bmp\n0 a.bmp\n1 b.bmp\n##\n"
              "#p 1 t1.bmp h1.bmp\n##\n"  // no variations: never seen
              "#p 0 t2.bmp h2.bmp\n2 c.bmp\n##\n");
    config.emplace();
    config->Reset();
    config->MarkCgSeen("b.bmp");
    const std::vector<EntryPageItem> expected = {
        {0, "t0.bmp", "h0.bmp", true}, {1, "t1.bmp", "h1.bmp", false}, {0, "t2.bmp", "h2.bmp", false}};
    EXPECT_EQ(DuruZudo::CgViewPageItems(*config), expected);
}

TEST_F(EntryListTest, AReplayEntryIsSeenByItsFlag) {
    dir.Write("cfg/play_view.ini",
              "#p 0 t0.bmp h0.bmp\n3\n0\n1000\n##\n"
              "#p 2 t1.bmp h1.bmp\n4\n0\n1010\n##\n");
    config.emplace();
    config->Reset();
    SetReplaySeen(*config, 4);
    const std::vector<EntryPageItem> expected = {{0, "t0.bmp", "h0.bmp", false}, {2, "t1.bmp", "h1.bmp", true}};
    EXPECT_EQ(DuruZudo::PlayViewPageItems(*config), expected);
}

}  // namespace
}  // namespace gloam::testing
