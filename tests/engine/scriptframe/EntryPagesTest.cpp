// The lists of the gallery and replay screens with their seen tests.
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
using DuruZudo::EntryPageItem;

class EntryListTest : public ::testing::Test {
protected:
    void SetUp() override { here.emplace(dir.Path()); }
    // Undoes the set-up in reverse: config is emplaced while the temporary directory is current,
    // so it goes before the scope that made it current. The member dir is destroyed later still.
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
    // Only the first entry lists b.bmp, and its a.bmp stays unseen, so one variation out of two is
    // enough.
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
    // 4 is the number on the line below the second record's header; the first record has 3 there
    // and stays unseen. The 2 in the expected item comes from "#p 2".
    SetReplaySeen(*config, 4);
    const std::vector<EntryPageItem> expected = {{0, "t0.bmp", "h0.bmp", false}, {2, "t1.bmp", "h1.bmp", true}};
    EXPECT_EQ(DuruZudo::PlayViewPageItems(*config), expected);
}

}  // namespace
}  // namespace gloam::testing
