// The demo's layout of the script frame's save and load screens
// (cfg\DataScene.ini), read with the screens' own reader inside the built
// folder: every record complete, the slots clear of the menu bar, and every
// picture of the slots, digits, backgrounds, phases, buttons and hover
// captions loading.
#include <gtest/gtest.h>

#include <string>

#include "DemoFixture.h"
#include "engine/scriptframe/ExecuteDataScene.h"

namespace {

using namespace demo_test;
using DuruZudo::CExecuteDataScene;
using DuruZudo::CLayoutReader;
using DuruZudo::LayoutButtonRecord;
using DuruZudo::StandardButton;

class DemoDataScene : public GameFolderTest {
protected:
    void SetUp() override { Enter(BuiltGame()); }
};

TEST_F(DemoDataScene, EveryRecordIsCompleteAndEveryPictureLoads) {
    CLayoutReader reader;
    ASSERT_TRUE(reader.Load("cfg\\DataScene.ini"));
    CExecuteDataScene screen(false);
    std::string key;
    std::vector<std::string> pictures;
    int buttons = 0, own = 0;
    while (reader.NextKey(&key)) {
        if (key == "#frame" || key == "#data_bg") {
            ASSERT_TRUE(screen.ReadRecord(key, reader));
            ++own;
            continue;
        }
        if (key.rfind("#number_", 0) == 0) {
            // Entry lines: the picture and its cell.
            DuruZudo::LayoutLine line;
            while (reader.ReadLine(5, &line)) {
                if (line.Name().find('\\') != std::string::npos) pictures.push_back(line.Name());
            }
            ++own;
            continue;
        }
        const int index = StandardButton::IndexOfKey(key);
        ASSERT_GE(index, 0) << key;
        const LayoutButtonRecord b = LayoutButtonRecord::Read(reader);
        EXPECT_GT(b.grid.cx, 0) << key;
        EXPECT_GT(b.grid.cy, 0) << key;
        EXPECT_FALSE(b.hoverImage.empty()) << key;
        pictures.push_back(b.image);
        pictures.push_back(b.hoverImage);
        ++buttons;
    }
    EXPECT_EQ(own, 6);
    EXPECT_EQ(buttons, 12) << "nine menu buttons and three pages";
    const auto& d = screen.GetLayout();
    EXPECT_EQ(d.grid.columns, 4);
    EXPECT_EQ(d.grid.rows, 3);
    for (const std::string& name : {d.backImage, d.frameImage, d.background[0].image, d.background[1].image}) {
        pictures.push_back(name);
    }
    for (const std::string& name : pictures) EXPECT_TRUE(Loads(name)) << name;
    // The last column's frame ends left of the menu bar.
    Graphics2D::CImageFile frame;
    ASSERT_TRUE(frame.Open(d.frameImage));
    const POINT last = d.grid.Place(d.SlotsPerPage() - 1, d.frameOrigin, d.frameStep);
    EXPECT_LT(last.x + frame.GetSize().cx, 656);
    EXPECT_LT(last.y + frame.GetSize().cy / d.frameGrid.cy, 420) << "above the page buttons";
}

}  // namespace
