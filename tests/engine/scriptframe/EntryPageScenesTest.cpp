// The script frame's gallery (kind 4), picture viewer (kind 9) and replay
// page (kind 5) on a real frame: their layout records, damaged ones
// included, the page fill, the thumbnails' hover effects, the viewer's
// stepping, plate and digits, and the way back to the gallery.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scriptframe/ExecuteCgViewInnerScene.h"
#include "engine/scriptframe/ExecuteCgViewScene.h"
#include "engine/scriptframe/ExecutePlayViewScene.h"
#include "engine/scriptframe/LayoutReader.h"
#include "tests/engine/scriptframe/MenuFrameFixture.h"
#include "tests/engine/scriptframe/ReplayFlags.h"

namespace gloam::testing {
namespace {

using DuruZudo::CEntryPages;
using DuruZudo::CExecuteCgViewInnerScene;
using DuruZudo::CExecuteCgViewScene;
using DuruZudo::CExecutePlayViewScene;
using DuruZudo::CLayoutReader;
using DuruZudo::EntryFrameRecord;

// ---- the records, read on their own ----

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    // Each line gets its own newline, the last one too, so that a caller can append "##\n" or the
    // next record directly.
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The 23 lines of a "#frame" record, the slot pictures 20 x 15.
const std::vector<std::string> kFrameLines = {
    "back.bmp", "frame.bmp", "1 1", "0 0", "0 0", "0 0", "0 0", "0 0",       // back
    "1 5",      "0 0",       "0 1", "0 2", "0 3", "0 4",                    // frame
    "11 11",    "30 20",     "10 10", "30 20", "12 12", "30 20", "12 12", "30 20", "1"};

// Reads one "#frame" record in several states of damage. Fields that the text never reaches stay
// at zero or empty, surplus lines and fields are dropped, and whatever was read before the break
// is kept.
TEST(EntryPageRecordsTest, FrameRecordsFullCutShortAndOverlong) {
    struct Row {
        const char* name;
        std::string text;
        const char* backImage;
        int frameRows;
        int frameCell4Row;  // the locked cell's row
        POINT hoverStep;
        int hoverKind;
    };
    // Ten lines end just after the frame's "1 5" grid and its first cell: the five rows are known,
    // but the locked cell, the steps and the hover kind are not, hence the zeros in the expected
    // rows.
    std::vector<std::string> cut(kFrameLines.begin(), kFrameLines.begin() + 10);
    std::vector<std::string> longer = kFrameLines;
    // The surplus includes a line that looks like a key. Inside a record it must be skipped like
    // the others and not start a record of its own, which the "#after" check below confirms.
    longer.insert(longer.end(), {"9 9", "#page_frame_num", "7 7"});
    std::vector<std::string> wide = kFrameLines;
    wide[8] = "1 5 6 7 8";  // fields past two are dropped
    const Row rows[] = {
        {"full", Lines(kFrameLines) + "##\n", "back.bmp", 5, 4, {30, 20}, 1},
        {"cut short", Lines(cut) + "##\n", "back.bmp", 5, 0, {0, 0}, 0},
        {"empty", "##\n", "", 0, 0, {0, 0}, 0},
        {"overlong", Lines(longer) + "##\n", "back.bmp", 5, 4, {30, 20}, 1},
        {"wide lines", Lines(wide) + "##\n", "back.bmp", 5, 4, {30, 20}, 1},
        {"no end", Lines(cut), "back.bmp", 5, 0, {0, 0}, 0},
    };
    for (const Row& row : rows) {
        CLayoutReader reader;
        ASSERT_TRUE(reader.LoadFromMemory("#frame\n" + row.text + "#after\n")) << row.name;
        std::string key;
        // Consumes the "#frame" line; Read expects the reader to stand on the record's first body
        // line.
        ASSERT_TRUE(reader.NextKey(&key));
        const EntryFrameRecord r = EntryFrameRecord::Read(reader);
        EXPECT_EQ(r.backImage, row.backImage) << row.name;
        EXPECT_EQ(r.frameGrid.cy, row.frameRows) << row.name;
        // The cells are stored flat as column and row pairs, so index 9 = 4 x 2 + 1 is the row of
        // cell 4.
        EXPECT_EQ(r.frameCells[9], row.frameCell4Row) << row.name;
        EXPECT_EQ(r.hoverStep.x, row.hoverStep.x) << row.name;
        EXPECT_EQ(r.hoverStep.y, row.hoverStep.y) << row.name;
        EXPECT_EQ(r.hoverKind, row.hoverKind) << row.name;
        // The record ends at its "##": the next key is the next record's.
        const bool more = reader.NextKey(&key);
        // Without a "##" nothing marks where the record stops, so the row "no end" expects nothing
        // of the next key; reading it merely has to return.
        if (row.text.find("##") != std::string::npos) {
            ASSERT_TRUE(more) << row.name;
            EXPECT_EQ(key, "#after") << row.name;
        }
    }
}

TEST(EntryPageRecordsTest, FrameRecordPlacesEveryLayer) {
    CLayoutReader reader;
    ASSERT_TRUE(reader.LoadFromMemory("#frame\n" + Lines(kFrameLines) + "##\n"));
    std::string key;
    ASSERT_TRUE(reader.NextKey(&key));
    const EntryFrameRecord r = EntryFrameRecord::Read(reader);
    EXPECT_EQ(r.frameImage, "frame.bmp");
    const std::pair<POINT, POINT> expected[] = {{{11, 11}, {30, 20}}, {{10, 10}, {30, 20}}, {{12, 12}, {30, 20}},
                                                {{12, 12}, {30, 20}}};
    // The four origin and step pairs follow each other in the record as back, frame, thumbnail and
    // hover. The first three origins differ (11, 10, 12), so a mix-up among those layers shows.
    const std::pair<POINT, POINT> read[] = {{r.backOrigin, r.backStep},
                                            {r.frameOrigin, r.frameStep},
                                            {r.thumbnailOrigin, r.thumbnailStep},
                                            {r.hoverOrigin, r.hoverStep}};
    for (size_t i = 0; i < std::size(read); ++i) {
        EXPECT_EQ(read[i].first.x, expected[i].first.x) << i;
        EXPECT_EQ(read[i].first.y, expected[i].first.y) << i;
        EXPECT_EQ(read[i].second.x, expected[i].second.x) << i;
        EXPECT_EQ(read[i].second.y, expected[i].second.y) << i;
    }
    // Five cells one below the other: the column stays 0 while the row counts from 0 to 4.
    const int frameCells[10] = {0, 0, 0, 1, 0, 2, 0, 3, 0, 4};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(r.frameCells[i], frameCells[i]) << i;
}

TEST(EntryPageRecordsTest, PageFrameNumberKeepsOneToFiveHundredSlots) {
    struct Row {
        const char* text;
        int perPage;
    };
    // A missing count, or one below 1, acts as 1, and the product stops at 500: -5 x 4 becomes 1 x
    // 4 = 4, a lone 3 gives 3 x 1 = 3, and 25 x 21 = 525 becomes 500. Only the record's first line
    // counts, so "3 2" followed by "4 4" stays 6.
    const Row rows[] = {
        {"", 1},  // no record: one entry a page
        {"#page_frame_num\n3 2\n##\n", 6},
        {"#page_frame_num\n##\n", 1},
        {"#page_frame_num\n0 0\n##\n", 1},
        {"#page_frame_num\n-5 4\n##\n", 4},
        {"#page_frame_num\n1000 1000\n##\n", 500},
        {"#page_frame_num\n25 21\n##\n", 500},
        {"#page_frame_num\n99999999999 2\n##\n", 500},
        {"#page_frame_num\n3\n##\n", 3},
        {"#page_frame_num\n3 2\n4 4\n##\n", 6},
    };
    for (const Row& row : rows) {
        // Reading the page record needs no frame to draw on, so a null one will do here.
        CEntryPages pages(nullptr);
        CLayoutReader reader;
        // The "#frame" record behind the text gives the first row something to load, and shows
        // that another key leaves the page size alone.
        ASSERT_TRUE(reader.LoadFromMemory(std::string(row.text) + "#frame\n##\n"));
        std::string key;
        while (reader.NextKey(&key)) pages.ReadRecord(key, reader);
        EXPECT_EQ(pages.GetGrid().PerPage(), row.perPage) << row.text;
    }
}

// ---- the screens on a frame ----

// A button record on "btn.bmp" (1 x 5 cells of 20 x 10) with its hover
// picture "hov.bmp" at (hx, hy).
std::string Button(const std::string& key, int x, int y, int hx = 0, int hy = 0) {
    // The line order is the record's format: picture, place, grid, five cells, hover picture,
    // hover place, then the remaining hover lines. The gallery's buttons leave hx and hy at 0, the
    // viewer's pass their own.
    return key + "\nbtn.bmp\n" + std::to_string(x) + " " + std::to_string(y) +
           "\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\nhov.bmp\n" + std::to_string(hx) + " " + std::to_string(hy) +
           "\n0 0\n0 0\n1\n##\n";
}

// Slots of 20 x 15 at (10 + 30 col, 10 + 20 row), three columns and two rows.
const std::string kGalleryLayout = "#page_frame_num\n3 2\n##\n#frame\n" + Lines(kFrameLines) + "##\n" +
                                   Button("#button_gotocgview", 120, 0) + Button("#button_gotoplayview", 120, 12) +
                                   Button("#button_return", 120, 100);

// A viewer plate at the bottom with five buttons on it and the digits.
const std::string kViewerLayout =
    "#plate\nplate.bmp\n0 100\n1 1\n0 0\n##\n"
    "#number\n" +
    [] {
        std::string entries;
        // Eleven entries, each naming a column of the same 11 x 1 strip: 0 to 9 for the digits and
        // 10 for the cell shown between the count and the number.
        for (int d = 0; d <= 10; ++d) entries += "digits.bmp 11 1 " + std::to_string(d) + " 0\n";
        return entries;
    }() +
    "50 104\n44 104\n38 104\n32 104\n26 104\nextra line\n##\n" +
    Button("#button_auto", 0, 108, 0, 80) + Button("#button_nextsub", 22, 108, 22, 80) +
    Button("#button_nextcg", 44, 108, 44, 80) + Button("#button_win", 66, 108, 66, 80) +
    Button("#button_exit", 88, 108, 88, 80) + "#unknown\n1 2\n##\n";

// A gallery entry: its category and the seen flag of each variation.
struct Entry {
    int category;
    std::vector<bool> seen;
};

// Drives the gallery and the viewer through mouse input on a small frame. A test first calls
// WriteGalleryList, which writes the list and collects the seen names, then OpenGallery, which
// writes the layouts, starts the game, marks those names and opens the scene. OpenViewer and Press
// then click at places worked out from the layouts above, so a changed layout means changed
// coordinates here.
class EntryPageScenesTest : public MenuFrameFixture {
protected:
    void SetUp() override {
        MenuFrameFixture::SetUp();
        // Picture sizes follow from the grids in the layouts: 20 x 50 is five button cells of 20 x
        // 10, 20 x 75 is five frame cells of 20 x 15, and 44 x 6 is eleven digit cells 4 wide.
        PutPicture("btn.bmp", 20, 50, Bgr{200, 100, 50});
        PutPicture("hov.bmp", 20, 8, Bgr{10, 200, 10});
        PutPicture("frame.bmp", 20, 75, Bgr{200, 200, 200});
        PutPicture("back.bmp", 20, 15, Bgr{50, 50, 50});
        PutPicture("plate.bmp", 160, 20, Bgr{30, 30, 90});
        PutPicture("digits.bmp", 44, 6, Bgr{250, 250, 250});
    }
    // The gallery list; a variation's picture is "c<category>e<entry>v<variation>.bmp",
    // each entry's thumbnail "t<category>_<entry>.bmp" and hover "h<category>_<entry>.bmp".
    void WriteGalleryList(const std::vector<Entry>& list) {
        std::string ini;
        // Entries are numbered within their category, while the flag numbers run on through the
        // whole list. The category indexes this table directly, so it must lie in 0 to 9.
        std::vector<int> counts(10, 0);
        int flag = 0;
        for (const Entry& e : list) {
            const std::string id = std::to_string(e.category) + "_" + std::to_string(counts[e.category]);
            ini += "#p " + std::to_string(e.category) + " t" + id + ".bmp h" + id + ".bmp\n";
            // 16 x 11 placed at an offset of 2 from the frame leaves a border of 2 pixels on each
            // side of the 20 x 15 slot.
            PutPicture("t" + id + ".bmp", 16, 11, Bgr{0, 0, 200});
            PutPicture("h" + id + ".bmp", 16, 11, Bgr{200, 0, 0});
            for (size_t v = 0; v < e.seen.size(); ++v) {
                const std::string name = "c" + std::to_string(e.category) + "e" +
                                         std::to_string(counts[e.category]) + "v" + std::to_string(v) + ".bmp";
                ini += std::to_string(flag++) + " " + name + "\n";
                // The names are only collected here, because the marks go into the config of a
                // game that OpenGallery has yet to make. The list is never cleared, so call this
                // once in a test, outside any loop over layouts.
                if (e.seen[v]) seen.push_back(name);
            }
            ini += "##\n";
            ++counts[e.category];
        }
        dir.Write("cfg/cg_view.ini", ini);
    }
    void OpenGallery(const std::string& layout = kGalleryLayout, const std::string& viewer = kViewerLayout) {
        dir.Write("cfg/CgViewScene.ini", layout);
        dir.Write("cfg/CgViewSceneInner.ini", viewer);
        MakeGame();
        game->GetConfigData()->SetConfigData(13, 1);
        // Marked before the scene opens, because the gallery decides which entries are locked when
        // it fills its page.
        for (const std::string& name : seen) game->GetConfigData()->MarkCgSeen(name);
        Open(DuruZudo::kSceneCgView);
        ASSERT_NE(Gallery(), nullptr);
    }
    CExecuteCgViewScene* Gallery() {
        auto* control = game->GetSceneTaskControl();
        // Looked up by kind rather than taken from Scene(), since the gallery stays alive
        // underneath while the viewer is the current scene.
        return dynamic_cast<CExecuteCgViewScene*>(control->GetTaskControl()->GetTask(DuruZudo::kSceneCgView));
    }
    // Null unless the viewer is the current scene, because the cast fails on any other kind.
    CExecuteCgViewInnerScene* Viewer() { return dynamic_cast<CExecuteCgViewInnerScene*>(Scene()); }
    CEntryPages& Pages() { return *Gallery()->GetPages(); }
    // Clicks the thumbnail of a slot and lets the viewer come in.
    void OpenViewer(int slot) {
        // The thumbnail's top left corner: slot 5 gives 12 + 30 x 2 = 72 and 12 + 20 x 1 = 32. The
        // factor 3 is the column count of kGalleryLayout.
        Click(12 + 30 * (slot % 3), 12 + 20 * (slot / 3));
        Steps(25);
        // A failed ASSERT leaves just this helper, not the test that called it, so a test goes on
        // after the failure is recorded.
        ASSERT_EQ(SceneId(), DuruZudo::kSceneCgViewInner);
        ASSERT_NE(Viewer(), nullptr);
    }
    // Clicks one of the viewer's buttons and waits until it came up again.
    void Press(int button) {
        // The buttons lie 22 apart from x = 0 in the order auto, next variation, next entry, hide
        // plate, exit, so the button constants have to number them 0 to 4 in that order. The point
        // is 2 pixels inside the 20 x 10 button.
        Click(2 + 22 * button, 110);
        Steps(8);
    }

    std::vector<std::string> seen;
};

// Category 0: ten entries, entry 1 unseen, entry 9's first variation
// unseen; category 1: one entry of twelve seen variations.
std::vector<Entry> GalleryList() {
    std::vector<Entry> list;
    for (int i = 0; i < 10; ++i) list.push_back({0, {i != 1}});
    // The viewer should open this entry on its second variation, which tells "first seen" apart
    // from "first".
    list[9].seen = {false, true};
    list.push_back({1, std::vector<bool>(12, true)});
    return list;
}

// Tells two kinds of unusable slot apart: an unseen entry keeps its frame and back, both disabled,
// but gets no thumbnail or hover effect, while a slot past the list's end has no button at all.
TEST_F(EntryPageScenesTest, APageFillsItsSlotsAndLocksUnseenEntries) {
    WriteGalleryList(GalleryList());
    OpenGallery();
    // Ten entries at six a page make two pages, the second with 10 - 6 = 4.
    EXPECT_EQ(Gallery()->GetMenu().GetPageCount(), 2);
    EXPECT_EQ(Pages().GetFilledCount(), 6);
    for (int slot = 0; slot < 6; ++slot) {
        const bool seenEntry = slot != 1;
        auto* frame = Pages().GetFrameButton(slot);
        ASSERT_TRUE(frame->HasButton()) << slot;
        EXPECT_TRUE(Pages().GetBackButton(slot)->HasButton()) << slot;
        EXPECT_EQ(frame->IsDisable(), !seenEntry) << slot;
        EXPECT_EQ(Pages().GetBackButton(slot)->IsDisable(), !seenEntry) << slot;
        EXPECT_EQ(Pages().GetThumbnail(slot)->IsLoaded(), seenEntry) << slot;
        EXPECT_EQ(Pages().GetHoverEffect(slot) != nullptr, seenEntry) << slot;
        const POINT at = frame->GetPos();
        EXPECT_EQ(at.x, 10 + 30 * (slot % 3)) << slot;
        EXPECT_EQ(at.y, 10 + 20 * (slot / 3)) << slot;
        if (seenEntry) {
            EXPECT_EQ(Pages().GetThumbnail(slot)->GetPos().x, 12 + 30 * (slot % 3)) << slot;
            EXPECT_EQ(Pages().GetHoverEffect(slot)->GetPos().y, 12 + 20 * (slot / 3)) << slot;
        }
    }
    // The second page: entries 6 to 9 in slots 0 to 3, the rest empty.
    Gallery()->_SelectPage(1);
    EXPECT_EQ(Pages().GetFilledCount(), 4);
    for (int slot = 0; slot < 6; ++slot) {
        EXPECT_EQ(Pages().GetFrameButton(slot)->HasButton(), slot < 4) << slot;
        EXPECT_EQ(Pages().GetBackButton(slot)->HasButton(), slot < 4) << slot;
    }
    // Slot 4 held a picture on the first page, so turning the page has to let it go.
    EXPECT_FALSE(Pages().GetThumbnail(4)->IsLoaded());
    // A category of one entry: one page.
    Gallery()->_SelectCategory(1);
    EXPECT_EQ(Gallery()->GetMenu().GetPageCount(), 1);
    EXPECT_EQ(Pages().GetFilledCount(), 1);
    EXPECT_FALSE(Pages().GetFrameButton(1)->HasButton());
    // A category without entries: one page, nothing shown.
    Gallery()->_SelectCategory(5);
    EXPECT_EQ(Gallery()->GetMenu().GetPageCount(), 1);
    EXPECT_EQ(Pages().GetFilledCount(), 0);
    EXPECT_FALSE(Pages().GetFrameButton(0)->HasButton());
}

// Follows the pointer from slot to slot. Leaving a slot starts its effect's fade-out, and a locked
// slot neither reacts nor keeps the previous effect alive.
TEST_F(EntryPageScenesTest, HoverShowsOnSeenEntriesOnly) {
    WriteGalleryList(GalleryList());
    OpenGallery();
    MoveTo(12, 12);  // slot 0, seen
    ASSERT_NE(Pages().GetHoverEffect(0), nullptr);
    EXPECT_TRUE(Pages().GetHoverEffect(0)->IsShowing());
    MoveTo(42, 12);  // slot 1, unseen: nothing to show, slot 0's effect goes
    EXPECT_EQ(Pages().GetHoverEffect(1), nullptr);
    EXPECT_FALSE(Pages().GetFrameButton(1)->IsEntered());
    EXPECT_TRUE(Pages().GetHoverEffect(0)->IsHiding());
    MoveTo(72, 12);  // slot 2, shown in full
    // Gives slot 2's effect time to come in completely, so that the fade-out that follows starts
    // from a fully shown picture.
    Steps(25);
    MoveTo(12, 12);
    EXPECT_TRUE(Pages().GetHoverEffect(0)->IsShowing());
    EXPECT_TRUE(Pages().GetHoverEffect(2)->IsHiding());
    // Back on slot 2 while its effect still fades out: the gallery lets it
    // finish before showing it again.
    MoveTo(72, 12);
    EXPECT_TRUE(Pages().GetHoverEffect(2)->IsHiding());
    // Slot 0 fades out too, as the pointer has left it: for a while no effect is coming in,
    // although the pointer rests on a seen slot.
    EXPECT_TRUE(Pages().GetHoverEffect(0)->IsHiding());
    MoveTo(150, 60);  // off every slot
    Steps(25);
    // Slot 1 is left out because it has no effect to ask.
    for (int slot : {0, 2, 3}) EXPECT_FALSE(Pages().GetHoverEffect(slot)->IsShow()) << slot;
}

TEST_F(EntryPageScenesTest, APressedThumbnailOpensTheViewerOnItsEntry) {
    WriteGalleryList(GalleryList());
    OpenGallery();
    Gallery()->_SelectPage(1);
    OpenViewer(3);  // entry 9: its first seen variation is the second
    // The selection lives outside both scenes and hands the choice from the gallery to the viewer.
    // It holds the entry's number in the category, not the slot: page 1 x 6 + slot 3 = 9.
    EXPECT_EQ(DuruZudo::CgViewSelection().entry, 9);
    EXPECT_EQ(Viewer()->GetCursor()->GetEntry(), 9);
    EXPECT_EQ(Viewer()->GetPictureName(), "c0e9v1.bmp");
    EXPECT_EQ(Viewer()->DigitEntry(0), 2);  // two variations, the second shown
    EXPECT_EQ(Viewer()->DigitEntry(3), 2);
    // The gallery sleeps under it.
    ASSERT_NE(Gallery(), nullptr);
}

TEST_F(EntryPageScenesTest, ViewerButtonsStepThroughSeenPictures) {
    // Category 1 has no entries and category 3, the last, has nothing seen, so the search for a
    // next entry meets a gap it must cross and an end where it must give up.
    std::vector<Entry> list = {{0, {true, false, true}}, {0, {false}}, {0, {true}}, {2, {true}}, {3, {false}}};
    WriteGalleryList(list);
    OpenGallery();
    OpenViewer(0);
    std::vector<std::string> walk = {Viewer()->GetPictureName()};
    Press(CExecuteCgViewInnerScene::kNextVariation);
    walk.push_back(Viewer()->GetPictureName());
    Press(CExecuteCgViewInnerScene::kNextVariation);
    walk.push_back(Viewer()->GetPictureName());
    for (int i = 0; i < 3; ++i) {
        Press(CExecuteCgViewInnerScene::kNextEntry);
        walk.push_back(Viewer()->GetPictureName());
    }
    // Next variation comes round in the entry; next entry skips the unseen
    // entry and category 1 (none) and stays on category 2's entry, because
    // nothing after it is seen.
    EXPECT_EQ(walk, (std::vector<std::string>{"c0e0v0.bmp", "c0e0v2.bmp", "c0e0v0.bmp", "c0e2v0.bmp",
                                               "c2e0v0.bmp", "c2e0v0.bmp"}));
}

// Twelve variations force two digits for the count, while the number shown is the variation's
// index plus one.
TEST_F(EntryPageScenesTest, ViewerDigitsShowTwoDigitsOfCountAndNumber) {
    WriteGalleryList(GalleryList());
    OpenGallery();
    Gallery()->_SelectCategory(1);
    OpenViewer(0);
    for (int i = 0; i < 3; ++i) Press(CExecuteCgViewInnerScene::kNextVariation);
    EXPECT_EQ(Viewer()->GetCursor()->GetVariation(), 3);
    // Low digit first: 12 gives 2 then 1, next comes cell 10, and the number 3 + 1 = 4 gives 4
    // then 0. The positions run leftwards from 50 to 26, so the number stands to the left of the
    // count.
    const int expected[] = {2, 1, 10, 4, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Viewer()->DigitEntry(i), expected[i]) << i;
    // The "#number" record's positions, its extra line skipped.
    EXPECT_EQ(Viewer()->GetDigitPos(0).x, 50);
    EXPECT_EQ(Viewer()->GetDigitPos(4).x, 26);
    EXPECT_EQ(Viewer()->GetDigitPos(4).y, 104);
}

TEST_F(EntryPageScenesTest, AutomaticSteppingEvery301FramesUntilClickedAgain) {
    WriteGalleryList(GalleryList());
    OpenGallery();
    Gallery()->_SelectCategory(1);
    OpenViewer(0);
    Click(2, 110);  // the press frame, then one more
    EXPECT_TRUE(Viewer()->IsAuto());
    // The press is frame 1 and the click's second frame is 2; 298 more reach 300, one short of the
    // change.
    Steps(298);
    EXPECT_EQ(Viewer()->GetCursor()->GetVariation(), 0);
    Step();  // the 301st frame counted from the press
    EXPECT_EQ(Viewer()->GetCursor()->GetVariation(), 1);
    Press(CExecuteCgViewInnerScene::kAuto);
    EXPECT_FALSE(Viewer()->IsAuto());
    // Well past another 301 frames, so a counter left running would have moved the picture on.
    Steps(400);
    EXPECT_EQ(Viewer()->GetCursor()->GetVariation(), 1);
}

// The plate's step counts from 0, fully shown, to kPlateSteps, fully hidden. The buttons go with
// it: a press works again only after the plate has returned.
TEST_F(EntryPageScenesTest, ThePlateHidesAndComesBackAtTheBottomEdge) {
    WriteGalleryList(GalleryList());
    OpenGallery();
    OpenViewer(0);
    Press(CExecuteCgViewInnerScene::kHidePlate);
    Steps(12);
    EXPECT_EQ(Viewer()->GetPlateStep(), CExecuteCgViewInnerScene::kPlateSteps);
    // Hidden, the buttons take no input.
    Press(CExecuteCgViewInnerScene::kNextEntry);
    EXPECT_EQ(Viewer()->GetCursor()->GetEntry(), 0);
    // The plate covers rows 100 to 119, so this is its last row. The presses at y = 110 above did
    // not bring it back.
    MoveTo(50, 119);
    Steps(12);
    EXPECT_EQ(Viewer()->GetPlateStep(), 0);
    Press(CExecuteCgViewInnerScene::kNextEntry);
    // From entry 0 the next is 2, since entry 1 is unseen. The earlier press left no trace, or
    // this one would have gone further.
    EXPECT_EQ(Viewer()->GetCursor()->GetEntry(), 2);
}

// The way back: the gallery must turn to the page of the entry last viewed, not the one it was
// left on. Entry 9 is on page 9 / 6 = 1, in slot 9 - 6 = 3, whose frame is held down while the
// return guard runs.
TEST_F(EntryPageScenesTest, LeavingTheViewerShowsItsPictureInTheGallery) {
    WriteGalleryList(GalleryList());
    OpenGallery();
    OpenViewer(5);  // entry 5
    for (int i = 0; i < 4; ++i) Press(CExecuteCgViewInnerScene::kNextEntry);  // 6, 7, 8, 9
    EXPECT_EQ(Viewer()->GetCursor()->GetEntry(), 9);
    Cancel();
    ASSERT_EQ(SceneId(), DuruZudo::kSceneCgView);
    // The mark for a return is back at 0 once the gallery is on top again.
    EXPECT_EQ(DuruZudo::CgViewSelection().returned, 0);
    EXPECT_EQ(Gallery()->GetMenu().GetPage(), 1);
    EXPECT_TRUE(Pages().GetFrameButton(3)->IsDown());
    EXPECT_TRUE(Gallery()->IsReturnGuardOn());
    Steps(15);
    EXPECT_FALSE(Gallery()->IsReturnGuardOn());
    EXPECT_FALSE(Pages().GetFrameButton(3)->IsDown());
    // Checked again later, as neither the guard nor the pressed frame may come back by itself.
    Steps(20);
    EXPECT_FALSE(Gallery()->IsReturnGuardOn());
    EXPECT_FALSE(Pages().GetFrameButton(3)->IsDown());
}

// The guard's end sets the thumbnails up again; an unseen entry's locked
// frame must stay locked, or it could be pressed.
TEST_F(EntryPageScenesTest, UnseenEntriesStayLockedAfterTheReturnGuard) {
    WriteGalleryList(GalleryList());
    OpenGallery();
    OpenViewer(0);
    Press(CExecuteCgViewInnerScene::kExit);
    Steps(45);
    ASSERT_EQ(SceneId(), DuruZudo::kSceneCgView);
    ASSERT_FALSE(Gallery()->IsReturnGuardOn());
    EXPECT_TRUE(Pages().GetFrameButton(1)->IsDisable());
    EXPECT_TRUE(Pages().GetBackButton(1)->IsDisable());
    Click(42, 12);
    // As long as OpenViewer waits for the viewer, so a press that got through would show as a
    // change of scene.
    Steps(25);
    EXPECT_EQ(SceneId(), DuruZudo::kSceneCgView);
}

TEST_F(EntryPageScenesTest, TheGuardLocksTheMouseForSixteenUpdates) {
    WriteGalleryList(GalleryList());
    OpenGallery();
    Click(12, 12);
    Steps(25);
    // One lock call an update while the guard is on. The 25 steps run past its end, so an exact
    // match also shows that the locking stops.
    EXPECT_EQ(pointer->lockCalls, CExecuteCgViewScene::kReturnGuardFrames);
}

// Opens the gallery on broken layouts and expects it to keep working with what could be read.
// Nothing is expected of the steps and the drawing at the end of each row except that they run
// through.
TEST_F(EntryPageScenesTest, DamagedGalleryLayoutsDegrade) {
    struct Row {
        const char* name;
        std::string layout;
        int perPage;
        bool framesLoaded;
    };
    // Nine lines stop at the frame's "1 5" grid with no cells after it; the picture and grid are
    // enough for a button, so this row still expects one.
    std::vector<std::string> cut(kFrameLines.begin(), kFrameLines.begin() + 9);
    const Row rows[] = {
        {"no page record", "#frame\n" + Lines(kFrameLines) + "##\n", 1, true},
        {"zero columns", "#page_frame_num\n0 5\n##\n#frame\n" + Lines(kFrameLines) + "##\n", 5, true},
        {"huge counts", "#page_frame_num\n600 600\n##\n#frame\n" + Lines(kFrameLines) + "##\n", 500, true},
        {"frame cut short", "#page_frame_num\n3 2\n##\n#frame\n" + Lines(cut) + "##\n", 6, true},
        {"no frame", "#page_frame_num\n3 2\n##\n", 6, false},
        {"junk", "#junk\n1 2\nno key\n##\n#page_frame_num\n3 2\n##\n", 6, false},
    };
    WriteGalleryList(GalleryList());
    for (const Row& row : rows) {
        OpenGallery(row.layout);
        EXPECT_EQ(Pages().GetGrid().PerPage(), row.perPage) << row.name;
        // Category 0 has ten entries, which caps the pages of 500; smaller pages are full.
        EXPECT_EQ(Pages().GetFilledCount(), std::min(row.perPage, 10)) << row.name;
        EXPECT_EQ(Pages().GetFrameButton(0)->HasButton(), row.framesLoaded) << row.name;
        Steps(3);
        DrawFrame();
        // Each row needs a new game, because the layouts are read when the scenes open. The list
        // stays as written before the loop.
        game.reset();
    }
}

// No layout file is written at all. Both scenes must still open, survive a click and a drawing,
// and leave on cancel, one level at a time, until no scene is left.
TEST_F(EntryPageScenesTest, WithoutLayoutsTheScreensOnlyLeaveOnCancel) {
    WriteGalleryList(GalleryList());
    MakeGame();
    for (const std::string& name : seen) game->GetConfigData()->MarkCgSeen(name);
    Open(DuruZudo::kSceneCgView);
    ASSERT_NE(Gallery(), nullptr);
    EXPECT_FALSE(Gallery()->IsLayoutRead());
    EXPECT_EQ(Pages().GetFilledCount(), 1);  // one entry a page, its frame without pictures
    EXPECT_FALSE(Pages().GetFrameButton(0)->HasButton());
    // Pushed directly, since without a layout there is no thumbnail to click.
    game->_PushSceneKind(DuruZudo::kSceneCgViewInner, 0, 0);
    Steps(2);
    ASSERT_NE(Viewer(), nullptr);
    EXPECT_EQ(Viewer()->GetPlate(), nullptr);
    Click(2, 110);
    DrawFrame();
    Cancel();
    Steps(25);
    EXPECT_EQ(SceneId(), DuruZudo::kSceneCgView);
    Cancel();
    Steps(25);
    EXPECT_EQ(SceneId(), 0);
}

TEST_F(EntryPageScenesTest, ViewerLayoutKeys) {
    WriteGalleryList(GalleryList());
    OpenGallery();
    OpenViewer(0);
    ASSERT_NE(Viewer()->GetPlate(), nullptr);
    EXPECT_EQ(Viewer()->GetPlate()->GetPos().y, 100);
    // Auto, at index 0, has kind 5; the four others have kind 4.
    const int kinds[] = {5, 4, 4, 4, 4};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(Viewer()->GetButton(i)->HasButton()) << i;
        EXPECT_EQ(Viewer()->GetButton(i)->GetKind(), kinds[i]) << i;
        EXPECT_EQ(Viewer()->GetButton(i)->GetPos().x, 22 * i) << i;
        ASSERT_NE(Viewer()->GetHoverSet()->GetEffect(i), nullptr) << i;
        EXPECT_EQ(Viewer()->GetHoverSet()->GetEffect(i)->GetPos().y, 80) << i;
    }
    // The layout has no record for the remaining buttons, so they stay empty. Its "#unknown"
    // record must not fill one either.
    for (int i = 5; i < CExecuteCgViewInnerScene::kButtonCount; ++i) EXPECT_FALSE(Viewer()->GetButton(i)->HasButton());
}

TEST_F(EntryPageScenesTest, DamagedViewerLayoutsDegrade) {
    struct Row {
        const char* name;
        std::string layout;
        bool plate;
        POINT digit0;
        int buttons;
    };
    std::string fewDigits = "#number\n";
    // Four of the eleven digit entries, so the lines with the positions never come and digit 0
    // stays at 0, 0.
    for (int d = 0; d < 4; ++d) fewDigits += "digits.bmp 11 1 " + std::to_string(d) + " 0\n";
    // A damaged record must not spoil its neighbours: the auto button after the short digits is
    // still read. A plate or button cut off after its picture name still exists, whereas a plate
    // whose picture is missing does not.
    const Row rows[] = {
        {"digits cut short keep no positions", fewDigits + "##\n" + Button("#button_auto", 0, 108), false, {0, 0}, 1},
        {"plate cut short", "#plate\nplate.bmp\n##\n#button_exit\nbtn.bmp\n##\n", true, {0, 0}, 1},
        {"missing plate picture", "#plate\nnone.bmp\n0 100\n1 1\n0 0\n##\n", false, {0, 0}, 0},
        {"junk only", "hello\n#what\n1 2 3\n##\n##\n", false, {0, 0}, 0},
    };
    WriteGalleryList(GalleryList());
    for (const Row& row : rows) {
        OpenGallery(kGalleryLayout, row.layout);
        OpenViewer(0);
        EXPECT_EQ(Viewer()->GetPlate() != nullptr, row.plate) << row.name;
        EXPECT_EQ(Viewer()->GetDigitPos(0).x, row.digit0.x) << row.name;
        int buttons = 0;
        // HasButton adds 1 or 0, which counts the buttons that have a record.
        for (int i = 0; i < CExecuteCgViewInnerScene::kButtonCount; ++i) buttons += Viewer()->GetButton(i)->HasButton();
        EXPECT_EQ(buttons, row.buttons) << row.name;
        DrawFrame();
        Cancel();
        Steps(25);
        EXPECT_EQ(SceneId(), DuruZudo::kSceneCgView) << row.name;
        game.reset();
    }
}

// ---- the replay page ----

class PlayViewSceneTest : public EntryPageScenesTest {
protected:
    // Opens the replay page on three entries. The category is i / 2, so entries 0 and 1 belong to
    // category 0 and entry 2 to category 1. The page shares the gallery's layout format, hence the
    // same layout text under another file name.
    void OpenReplay(bool seenSecond) {
        std::string ini;
        for (int i = 0; i < 3; ++i) {
            ini += "#p " + std::to_string(i / 2) + " t0_" + std::to_string(i) + ".bmp h0_" + std::to_string(i) +
                   ".bmp\n" + std::to_string(i) + "\n0\n1000\n##\n";
            PutPicture("t0_" + std::to_string(i) + ".bmp", 16, 11, Bgr{0, 0, 200});
            PutPicture("h0_" + std::to_string(i) + ".bmp", 16, 11, Bgr{200, 0, 0});
        }
        dir.Write("cfg/play_view.ini", ini);
        dir.Write("cfg/PlayViewScene.ini", kGalleryLayout);
        MakeGame();
        game->GetConfigData()->SetConfigData(13, 1);
        // Set before the scene opens, so that the page finds entry 1 seen when it fills its slots.
        if (seenSecond) SetReplaySeen(*game->GetConfigData(), 1);
        Open(DuruZudo::kScenePlayView);
        ASSERT_NE(Replay(), nullptr);
    }
    CExecutePlayViewScene* Replay() { return dynamic_cast<CExecutePlayViewScene*>(Scene()); }
};

// With nothing marked as seen, both slots of category 0 are filled but locked.
TEST_F(PlayViewSceneTest, UnseenEntriesAreLockedAndTakeNoHover) {
    OpenReplay(false);
    CEntryPages& pages = *Replay()->GetPages();
    EXPECT_EQ(pages.GetFilledCount(), 2);
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_TRUE(pages.GetFrameButton(slot)->IsDisable()) << slot;
        EXPECT_FALSE(pages.GetThumbnail(slot)->IsLoaded()) << slot;
    }
    MoveTo(12, 12);
    EXPECT_FALSE(pages.GetFrameButton(0)->IsEntered());
    // The button that leads to this page is held down while the page is open.
    EXPECT_TRUE(Replay()->GetMenu().GetButton(DuruZudo::StandardButton::kGotoPlayView)->IsDown());
}

// Differs from the gallery in two ways: an effect that is still fading out is shown again as soon
// as the pointer returns, and a press keeps the frame down without changing the scene.
TEST_F(PlayViewSceneTest, ASeenEntryGoesDownAndStartsNothing) {
    OpenReplay(true);
    CEntryPages& pages = *Replay()->GetPages();
    ASSERT_FALSE(pages.GetFrameButton(1)->IsDisable());
    MoveTo(42, 12);
    EXPECT_TRUE(pages.GetHoverEffect(1)->IsShowing());
    Steps(25);
    MoveTo(150, 60);
    EXPECT_TRUE(pages.GetHoverEffect(1)->IsHiding());
    // Back while it still fades out: the replay page shows it again at once.
    MoveTo(42, 12);
    EXPECT_TRUE(pages.GetHoverEffect(1)->IsShowing());
    Click(42, 12);
    // The same wait that brings in the viewer from the gallery; here the scene must still be the
    // replay page.
    Steps(25);
    EXPECT_EQ(SceneId(), DuruZudo::kScenePlayView);
    EXPECT_TRUE(pages.GetFrameButton(1)->IsDown());
    // The category of the third entry.
    Replay()->_SelectCategory(1);
    EXPECT_EQ(pages.GetFilledCount(), 1);
}

}  // namespace
}  // namespace gloam::testing
