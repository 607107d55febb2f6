// The picture viewer's stepping over the gallery list: only seen pictures,
// the last category's clamp, and steps that find nothing seen later.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/scriptframe/CgViewInnerCursor.h"
#include "support/TempDir.h"

namespace gloam::testing {
namespace {

using DuruZudo::CCgViewInnerCursor;
using DuruZudo::CConfigData;

// A variation's picture is "c<category>e<entry>v<variation>.bmp"; the seen
// ones are marked by name.
struct Entry {
    int category;
    std::vector<bool> seen;  // per variation
};

class CursorTest : public ::testing::Test {
protected:
    void SetUp() override { here.emplace(dir.Path()); }
    void TearDown() override {
        config.reset();
        here.reset();
    }
    void Make(const std::vector<Entry>& list) {
        std::string ini;
        std::vector<std::string> seen;
        std::vector<int> counts(20, 0);
        int flag = 0;
        for (const Entry& e : list) {
            const int n = counts[static_cast<size_t>(e.category)]++;
            ini += "#p " + std::to_string(e.category) + " t.bmp h.bmp\n";
            for (size_t v = 0; v < e.seen.size(); ++v) {
                const std::string name = "c" + std::to_string(e.category) + "e" + std::to_string(n) + "v" +
                                         std::to_string(v) + ".bmp";
                ini += std::to_string(flag++) + " " + name + "\n";
                if (e.seen[v]) seen.push_back(name);
            }
            ini += "##\n";
        }
        dir.Write("cfg/cg_view.ini", ini);
        config.emplace();
        for (const std::string& name : seen) config->MarkCgSeen(name);
        cursor.emplace(&*config);
    }
    // Opens the viewer the way the gallery does.
    void Open(int category, int entry) {
        cursor->_FindCategory(category);
        cursor->_FindEntry(entry);
        cursor->_FindVariation(0);
    }
    std::string Place() const {
        const auto* v = cursor->GetCurrentVariation();
        return v != nullptr ? v->name : "none";
    }

    TempDir dir;
    std::optional<ScopedCurrentDirectory> here;
    std::optional<CConfigData> config;
    std::optional<CCgViewInnerCursor> cursor;
};

// Category 0: entry 0 seen / unseen / seen, entry 1 unseen, entry 2 seen;
// category 1 nothing seen; category 2: entry 0 seen, entry 1 two seen.
const std::vector<Entry> kList = {
    {0, {true, false, true}}, {0, {false}}, {0, {true}}, {1, {false}}, {2, {true}}, {2, {true, true}},
};

TEST_F(CursorTest, OpeningLandsOnTheFirstSeenPictureAtOrAfterTheChoice) {
    Make(kList);
    struct Row {
        int category, entry;
        const char* expected;
    };
    for (const Row& row : std::vector<Row>{{0, 0, "c0e0v0.bmp"},
                                           {0, 1, "c0e2v0.bmp"},   // unseen entry: the next seen one
                                           {1, 0, "c2e0v0.bmp"},   // a category with nothing seen
                                           {0, 3, "c2e0v0.bmp"},   // past the category's last entry
                                           {-4, -2, "c0e0v0.bmp"}, // below the list
                                           {9, 0, "c2e0v0.bmp"}}) {  // past the last category
        Open(row.category, row.entry);
        EXPECT_EQ(Place(), row.expected) << row.category << " " << row.entry;
    }
}

TEST_F(CursorTest, NextVariationSkipsUnseenOnesAndComesRoundInTheEntry) {
    Make(kList);
    Open(0, 0);
    EXPECT_EQ(cursor->GetVariationCount(), 3);
    cursor->_NextVariationInEntry(cursor->GetVariation() + 1);
    EXPECT_EQ(Place(), "c0e0v2.bmp");
    cursor->_NextVariationInEntry(cursor->GetVariation() + 1);
    EXPECT_EQ(Place(), "c0e0v0.bmp");
}

TEST_F(CursorTest, NextEntryWalksSeenEntriesAcrossCategories) {
    Make(kList);
    Open(0, 0);
    std::vector<std::string> walk;
    for (int i = 0; i < 5; ++i) {
        cursor->_NextEntry();
        walk.push_back(Place());
    }
    // The last category clamps: past its last seen entry comes its first.
    EXPECT_EQ(walk, (std::vector<std::string>{"c0e2v0.bmp", "c2e0v0.bmp", "c2e1v0.bmp", "c2e0v0.bmp",
                                               "c2e1v0.bmp"}));
    EXPECT_EQ(cursor->GetVariationCount(), 2);
}

TEST_F(CursorTest, AutomaticSteppingGoesThroughVariationsThenEntries) {
    Make(kList);
    Open(0, 0);
    std::vector<std::string> walk;
    for (int i = 0; i < 5; ++i) {
        cursor->_FindVariation(cursor->GetVariation() + 1);
        walk.push_back(Place());
    }
    EXPECT_EQ(walk, (std::vector<std::string>{"c0e0v2.bmp", "c0e2v0.bmp", "c2e0v0.bmp", "c2e1v0.bmp",
                                               "c2e1v1.bmp"}));
}

// A last category with nothing seen: the searches end instead of trying
// that category for ever, and the viewer stays on its entry.
TEST_F(CursorTest, NothingSeenLaterKeepsTheCurrentEntry) {
    std::vector<Entry> list = kList;
    list.push_back({3, {false, false}});
    Make(list);
    Open(2, 1);
    ASSERT_EQ(Place(), "c2e1v0.bmp");
    cursor->_NextEntry();
    EXPECT_EQ(Place(), "c2e1v0.bmp");
    cursor->_FindVariation(cursor->GetVariation() + 1);
    EXPECT_EQ(Place(), "c2e1v1.bmp");
    cursor->_FindVariation(cursor->GetVariation() + 1);
    EXPECT_EQ(Place(), "c2e1v0.bmp");
    EXPECT_EQ(cursor->GetCategory(), 2);
    EXPECT_FALSE(cursor->_FindCategory(3));
    EXPECT_EQ(cursor->GetCategory(), 2);
    EXPECT_FALSE(cursor->_FindEntry(2));
    EXPECT_EQ(cursor->GetEntry(), 1);
}

TEST_F(CursorTest, AListWithNothingSeenFindsNothing) {
    for (const auto& list : {std::vector<Entry>{}, std::vector<Entry>{{0, {false}}, {1, {}}}}) {
        Make(list);
        EXPECT_FALSE(cursor->_FindCategory(0));
        EXPECT_FALSE(cursor->_FindEntry(0));
        EXPECT_FALSE(cursor->_FindVariation(0));
        EXPECT_FALSE(cursor->_NextEntry());
        EXPECT_EQ(Place(), "none");
    }
}

TEST_F(CursorTest, AnEntryWithoutVariationsIsNeverSeen) {
    Make({{0, {}}, {0, {true}}});
    EXPECT_FALSE(cursor->_IsEntrySeen(0));
    EXPECT_TRUE(cursor->_IsEntrySeen(1));
    EXPECT_FALSE(cursor->_IsEntrySeen(2));
    EXPECT_FALSE(cursor->_IsEntrySeen(-1));
    Open(0, 0);
    EXPECT_EQ(Place(), "c0e1v0.bmp");
}

}  // namespace
}  // namespace gloam::testing
