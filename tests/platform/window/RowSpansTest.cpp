/*
 * Checks a set of pixels kept as one run of columns per row, which can grow by rectangles, be cut
 * by them, and be measured or copied within them. Ends are exclusive, for columns and rows alike.
 * Since a row has room for a single run, the set may cover more than was added, but never less.
 * Results are compared as short text, so that a failure shows the whole set.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/window/RowSpans.h"

namespace window::testing {
namespace {

// The runs of rows 0..height-1 as "x0-x1" (empty rows as "."), one word a row.
std::string Runs(const RowSpans& s) {
    std::string out;
    for (int y = 0; y < s.Height(); ++y) {
        const RowSpans::Run r = s.At(y);
        if (!out.empty()) out += ' ';
        out += r.Empty() ? "." : std::to_string(r.x0) + "-" + std::to_string(r.x1);
    }
    return out;
}

// Every case starts from four empty rows, adds its rectangles, then removes the others. Equal top
// and bottom stand for an empty set.
TEST(RowSpans, AddedRectanglesWidenTheirRowsRunsAndRemovalCutsOnlyWhatLeavesOneRun) {
    struct Case {
        const char* what;
        std::vector<RECT> added, removed;
        const char* runs;
        int top, bottom;
    };
    // In "a side is cut back", both rows start as 2-8. Removing columns 0 to 4 from row 0 leaves
    // 4-8, and 6 to 9 from row 1 leaves 2-6. A hole in the middle would need two runs, so it
    // changes nothing.
    const Case cases[] = {
        {"nothing", {}, {}, ". . . .", 0, 0},
        {"one rectangle", {{2, 1, 5, 3}}, {}, ". 2-5 2-5 .", 1, 3},
        {"rows outside the picture are left out", {{2, -5, 5, 1}, {1, 3, 3, 9}}, {}, "2-5 . . 1-3", 0, 4},
        {"a gap within a row is held", {{0, 1, 2, 2}, {6, 1, 8, 2}}, {}, ". 0-8 . .", 1, 2},
        {"an empty rectangle adds nothing", {{3, 1, 3, 2}, {1, 2, 4, 2}}, {}, ". . . .", 0, 0},
        {"a run inside the removed columns goes", {{2, 0, 5, 4}}, {{1, 1, 6, 3}}, "2-5 . . 2-5", 0, 4},
        {"a side is cut back", {{2, 0, 8, 2}}, {{0, 0, 4, 1}, {6, 1, 9, 2}}, "4-8 2-6 . .", 0, 2},
        {"a hole leaves the run whole", {{2, 0, 8, 1}}, {{4, 0, 5, 1}}, "2-8 . . .", 0, 1},
        {"emptied end rows leave the range", {{2, 0, 5, 4}}, {{0, 0, 9, 1}, {0, 3, 9, 4}}, ". 2-5 2-5 .", 1, 3},
        {"all removed", {{2, 0, 5, 4}}, {{0, -1, 9, 9}}, ". . . .", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RowSpans s(4);
        for (const RECT& r : c.added) s.Add(r);
        for (const RECT& r : c.removed) s.Remove(r);
        EXPECT_EQ(Runs(s), c.runs);
        EXPECT_EQ(s.Empty(), c.top == c.bottom);
        if (s.Empty()) continue;
        EXPECT_EQ(s.Top(), c.top);
        EXPECT_EQ(s.Bottom(), c.bottom);
    }
}

TEST(RowSpans, BoundsInsideARectangleAndAnotherSetsPixelsInsideOne) {
    RowSpans s(6);
    s.Add(RECT{2, 1, 5, 2});
    s.Add(RECT{0, 3, 9, 5});
    const RECT all = s.BoundsIn(RECT{0, 0, 10, 6});
    EXPECT_EQ((std::vector<LONG>{all.left, all.top, all.right, all.bottom}), (std::vector<LONG>{0, 1, 9, 5}));
    // Column 3 of rows 0 and 1 meets only the run 2-5 in row 1, so the bounds shrink to that one
    // pixel.
    const RECT part = s.BoundsIn(RECT{3, 0, 4, 2});
    EXPECT_EQ((std::vector<LONG>{part.left, part.top, part.right, part.bottom}), (std::vector<LONG>{3, 1, 4, 2}));
    const RECT none = s.BoundsIn(RECT{5, 0, 10, 3});
    // Row 1 ends before column 5, so nothing is inside. An empty result is known by left not being
    // less than right, not by fixed coordinates.
    EXPECT_GE(none.left, none.right);

    RowSpans t(6);
    t.Add(s, RECT{4, 2, 10, 4});
    // Of rows 2 and 3, only row 3 has a run; 0-9 cut to columns 4 to 10 gives 4-9.
    EXPECT_EQ(Runs(t), ". . . 4-9 . .");
    s.Clear();
    EXPECT_TRUE(s.Empty());
    EXPECT_EQ(Runs(s), ". . . . . .");
}

}  // namespace
}  // namespace window::testing
