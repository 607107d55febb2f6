// The sound view's track model: pages of track buttons, the steps of the
// player in number order and through a shuffled play order, and lists
// longer than the play order.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/scriptframe/SoundViewPlayList.h"

namespace gloam::testing {
namespace {

using DuruZudo::CSoundViewPlayList;
using DuruZudo::SoundViewPageLayout;

// The returned function keeps its own copy of the set, so it may outlive the argument it was made
// from. An empty set gives a function that hears nothing, which the tests below use to make every
// step fail.
CSoundViewPlayList::Heard HeardOf(std::set<int> tracks) {
    return [tracks](int t) { return tracks.count(t) != 0; };
}

TEST(SoundViewPageLayoutTest, TracksAPageStayWithinOneToFiveHundred) {
    struct Row {
        int columns, rows, perPage;
    };
    // The product of columns and rows is held between 1 and 500: 0 x 7 gives 0 and -2 x 3 gives
    // -6, both raised to 1, while 30 x 20 gives 600, cut to 500. The last row's product,
    // 10,000,000,000, does not fit a 32-bit int, so the limit has to hold without a plain int
    // multiplication.
    const Row rows[] = {{1, 10, 10}, {3, 4, 12}, {0, 0, 1}, {0, 7, 1}, {-2, 3, 1},
                        {25, 20, 500}, {30, 20, 500}, {100000, 100000, 500}};
    for (const Row& r : rows) {
        SoundViewPageLayout layout;
        layout.columns = r.columns, layout.rows = r.rows;
        EXPECT_EQ(layout.GetPerPage(), r.perPage) << r.columns << " x " << r.rows;
    }
}

TEST(SoundViewPageLayoutTest, SlotsFillAColumnBeforeTheNext) {
    SoundViewPageLayout layout;
    layout.columns = 3, layout.rows = 4;
    layout.origin = POINT{64, 80}, layout.step = POINT{200, 24};
    // Slot 5 with four rows a column: 5 / 4 = 1 is the column and 5 % 4 = 1 the row, so x = 64 +
    // 200 and y = 80 + 24.
    const POINT five = layout.GetSlotPos(5);  // column 1, row 1
    EXPECT_EQ(five.x, 264);
    EXPECT_EQ(five.y, 104);
    // The last slot of the page: 11 / 4 = 2 and 11 % 4 = 3, so x = 64 + 400 and y = 80 + 72.
    const POINT eleven = layout.GetSlotPos(11);  // column 2, row 3
    EXPECT_EQ(eleven.x, 464);
    EXPECT_EQ(eleven.y, 152);
    layout.rows = 0;  // a missing record: one slot, no division by zero
    EXPECT_EQ(layout.GetSlotPos(0).x, 64);
}

TEST(SoundViewPlayListTest, PagesCoverEveryTrack) {
    struct Row {
        int tracks, columns, rows, pages, pageOf7, slotOf7;
    };
    // Pages round up and never fall below one: 12 tracks at 5 a page need 3, and no tracks still
    // give 1. The page and slot of track 7 depend on the layout alone, 7 / 5 = 1 and 7 % 5 = 2,
    // even where the list is shorter than that. A 0 x 0 layout holds one track a page, so track 7
    // stands on page 7.
    const Row rows[] = {{5, 1, 10, 1, 0, 7}, {12, 1, 5, 3, 1, 2}, {10, 1, 5, 2, 1, 2}, {0, 1, 5, 1, 1, 2},
                        {8, 0, 0, 8, 7, 0}};
    for (const Row& r : rows) {
        CSoundViewPlayList list;
        SoundViewPageLayout layout;
        layout.columns = r.columns, layout.rows = r.rows;
        list.SetLayout(layout);
        list.SetTrackCount(r.tracks);
        EXPECT_EQ(list.GetPageCount(), r.pages) << r.tracks;
        EXPECT_EQ(list.GetPageOf(7), r.pageOf7) << r.tracks;
        EXPECT_EQ(list.GetSlotOf(7), r.slotOf7) << r.tracks;
    }
}

TEST(SoundViewPlayListTest, MoreThanOneHundredTracksAreCutToThePlayOrder) {
    CSoundViewPlayList list;
    list.SetTrackCount(150);
    EXPECT_EQ(list.GetTrackCount(), 100);
    TovoGameSDK4th::Base::Math::CRandom random;
    random.Seed(9);
    list.Shuffle(random);
    std::set<int> seen;
    // One hundred distinct values with 99 as the highest: no track was doubled by the shuffle.
    for (int i = 0; i < 100; ++i) seen.insert(list.GetOrder(i));
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(*seen.rbegin(), 99);
    EXPECT_EQ(list.GetOrder(100), -1);
    EXPECT_EQ(list.Clamp(140), 99);
    // The step wraps at the cut count of 100, not at the 150 asked for.
    EXPECT_EQ(list.Step(99, 1, false, [](int) { return true; }), 0);
    list.SetTrackCount(-3);
    EXPECT_EQ(list.GetTrackCount(), 0);
    // With no tracks there is nothing to step to, even though the function accepts every number.
    EXPECT_EQ(list.Step(-1, 1, false, [](int) { return true; }), -1);
}

TEST(SoundViewPlayListTest, NumberOrderStepsOverUnheardTracksAndWraps) {
    CSoundViewPlayList list;
    list.SetTrackCount(6);
    const auto heard = HeardOf({0, 2, 5});
    struct Row {
        int current, direction, expected;
    };
    // A current track of -1 means none: forward then starts at the first heard track and backward
    // at the last. The current track need not be heard itself, as in the step from 3 to 5.
    const Row rows[] = {{5, 1, 0}, {0, 1, 2}, {2, 1, 5}, {0, -1, 5}, {5, -1, 2}, {-1, 1, 0}, {-1, -1, 5},
                        {3, 1, 5}};
    for (const Row& r : rows) {
        EXPECT_EQ(list.Step(r.current, r.direction, false, heard), r.expected) << r.current << " " << r.direction;
    }
    // When nothing is heard the search must end with -1 instead of circling, with or without a
    // current track.
    EXPECT_EQ(list.Step(2, 1, false, HeardOf({})), -1);
    EXPECT_EQ(list.Step(-1, 1, false, HeardOf({})), -1);
    EXPECT_EQ(list.FirstHeard(heard), 0);
    EXPECT_EQ(list.LastHeard(heard), 5);
}

TEST(SoundViewPlayListTest, RandomStepsWalkTheShuffledOrderFromItsPosition) {
    CSoundViewPlayList list;
    list.SetTrackCount(6);
    TovoGameSDK4th::Base::Math::CRandom random;
    random.Seed(1234);
    list.Shuffle(random);
    std::vector<int> order;
    for (int i = 0; i < 6; ++i) order.push_back(list.GetOrder(i));
    // The same seed gives the same order.
    CSoundViewPlayList again;
    again.SetTrackCount(6);
    random.Seed(1234);
    again.Shuffle(random);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(again.GetOrder(i), order[static_cast<size_t>(i)]);

    const auto all = [](int) { return true; };
    // The position has to match the track that plays before a random step is taken from it.
    list.SetPositionOf(order[0]);
    EXPECT_EQ(list.GetPosition(), 0);
    for (int i = 1; i <= 6; ++i) {
        // At i = 6 the step goes from order[5] back to order[0], so the loop also covers the wrap.
        EXPECT_EQ(list.Step(order[static_cast<size_t>(i - 1) % 6], 1, true, all), order[static_cast<size_t>(i % 6)]);
    }
    EXPECT_EQ(list.Step(order[0], -1, true, all), order[5]);
    // Step moved the stored position along with the track it returned; no SetPositionOf was
    // needed.
    EXPECT_EQ(list.GetPosition(), 5);
    // Unheard tracks are passed over in the order.
    const int skipped = order[0];
    const auto heard = [skipped](int t) { return t != skipped; };
    // Going forward from the last place wraps to order[0], which is not heard, and so lands on
    // order[1].
    EXPECT_EQ(list.Step(order[5], 1, true, heard), order[1]);
    EXPECT_EQ(list.FirstHeardInOrder(heard), order[1]);
}

}  // namespace
}  // namespace gloam::testing
