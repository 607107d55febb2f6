// The save and load screens (scene kinds 7 and 8) on a real frame: the
// layout records, the slot grid and its bounds, saving a slot (with and
// without the overwrite question), a save that cannot be written, the load
// screen's locked slots and the load with its fade, the hovered slot's data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/FileWin32.h"
#include "engine/base/Utility.h"
#include "platform/os/PathMap.h"
#include "platform/os/ShiftJis.h"
#include "engine/scriptframe/ExecuteDataScene.h"
#include "tests/engine/scriptframe/MenuFrameFixture.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/LogCapture.h"

namespace gloam::testing {
namespace {

using DuruZudo::CExecuteDataScene;
using DuruZudo::CLayoutReader;
using DuruZudo::DataSceneLayout;
using Draw = CExecuteDataScene::DigitDraw;

std::string FrameRecord(const std::string& grid) {
    return "#frame\n" + grid +
           "\nback.bmp\nframe.bmp\n1 1\n0 0\n0 0\n0 0\n0 0\n0 0\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n"
           "10 10\n30 20\n10 10\n30 20\n12 12\n30 20\n##\n";
}

// ---- the layout records ----

struct GridRow {
    const char* grid;
    int columns, rows;
};

// Pages the slot tables cannot hold, or no slots at all, are kept to 1..500.
const GridRow kGridRows[] = {
    {"4 3", 4, 3},      {"0 0", 1, 1},      {"", 1, 1},         {"-3 7", 1, 7},      {"600 1", 500, 1},
    {"25 30", 25, 20},  {"1 501", 1, 500},  {"20 25", 20, 25},  {"2147483647 2", 500, 1}, {"3 -2", 3, 1},
};

class DataSceneGrid : public ::testing::TestWithParam<GridRow> {};

TEST_P(DataSceneGrid, ColumnsTimesRowsStayWithinTheSlotTables) {
    const GridRow& row = GetParam();
    CExecuteDataScene screen(false);
    CLayoutReader reader;
    ASSERT_TRUE(reader.LoadFromMemory(FrameRecord(row.grid)));
    std::string key;
    ASSERT_TRUE(reader.NextKey(&key));
    ASSERT_TRUE(screen.ReadRecord(key, reader));
    EXPECT_EQ(screen.GetLayout().grid.columns, row.columns) << row.grid;
    EXPECT_EQ(screen.GetLayout().grid.rows, row.rows) << row.grid;
    EXPECT_LE(screen.GetLayout().SlotsPerPage(), 500);
}

INSTANTIATE_TEST_SUITE_P(Grids, DataSceneGrid, ::testing::ValuesIn(kGridRows));

TEST(DataSceneLayout, SlotPlaces) {
    CExecuteDataScene screen(false);
    CLayoutReader reader;
    ASSERT_TRUE(reader.LoadFromMemory(FrameRecord("4 3") + "#frame\n2 2\nb.bmp\n##\n#unknown\n"));
    std::string key;
    ASSERT_TRUE(reader.NextKey(&key));
    ASSERT_TRUE(screen.ReadRecord(key, reader));
    const DataSceneLayout& d = screen.GetLayout();
    EXPECT_EQ(d.backImage, "back.bmp");
    EXPECT_EQ(d.frameImage, "frame.bmp");
    EXPECT_EQ(d.frameGrid.cy, 5);
    EXPECT_EQ(d.frameCells[9], 4);
    const POINT slot5 = d.grid.Place(5, d.thumbnailOrigin, d.thumbnailStep);  // column 1, row 1
    EXPECT_EQ(slot5.x, 42);
    EXPECT_EQ(slot5.y, 32);
    // A second record cut short keeps 0 and empty names.
    ASSERT_TRUE(reader.NextKey(&key));
    ASSERT_TRUE(screen.ReadRecord(key, reader));
    EXPECT_EQ(screen.GetLayout().grid.columns, 2);
    EXPECT_EQ(screen.GetLayout().frameImage, "");
    EXPECT_EQ(screen.GetLayout().thumbnailStep.x, 0);
    ASSERT_TRUE(reader.NextKey(&key));
    EXPECT_FALSE(screen.ReadRecord(key, reader));
}

TEST(DataSceneLayout, SlotFiles) {
    const std::string base = TovoGameSDK4th::Base::Auxiliary::GetUserDataDirectory();
    EXPECT_EQ(CExecuteDataScene::SlotFile(0, "sav"), base + "\\save\\save001.sav");
    EXPECT_EQ(CExecuteDataScene::SlotFile(36, "bmp"), base + "\\save\\save037.bmp");
    EXPECT_EQ(CExecuteDataScene::SlotFile(499, "sav"), base + "\\save\\save500.sav");
}

// ---- the screens on a frame ----

// Digits: 14 cells of 4 x 6 (0-9, "/", "/", " ", ":").
std::string Digits(int count) {
    std::string lines;
    for (int d = 0; d < count; ++d) lines += "digits.bmp 14 1 " + std::to_string(d < 13 ? d : 13) + " 0\n";
    return lines;
}

std::string DataLayout(const std::string& grid = "2 2") {
    return FrameRecord(grid) +
           "#data_bg\nsave_bg.bmp\n0 0\n1 1\n0 0\nload_bg.bmp\n0 0\n1 1\n0 0\n##\n"
           "#number_data_no\n" + Digits(10) + "100 0\n95 0\n90 0\n85 0\n##\n"
           "#number_date\n" + Digits(13) + "120 10\n115 10\n110 10\n105 10\n125 10\n135 10\n130 10\n140 10\n"
           "150 10\n145 10\n155 10\n##\n"
           "#number_time\n" + Digits(10) + "digits.bmp 14 1 13 0\ndigits.bmp 14 1 13 0\ndigits.bmp 14 1 12 0\n"
           "110 20\n105 20\n115 20\n125 20\n120 20\n130 20\n140 20\n135 20\n145 20\n##\n"
           "#number_phase\n100 40\nphase0.bmp 1 1 0 0\nphase1.bmp 1 1 0 0\n##\n"
           "#button_gotosave\nbtn.bmp\n130 60\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\nhov.bmp\n100 100\n0 0\n0 0\n1\n##\n"
           "#button_gotoload\nbtn.bmp\n130 70\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\nhov.bmp\n100 100\n0 0\n0 0\n1\n##\n"
           "#button_sub_page01\nbtn.bmp\n130 90\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n\n0 0\n0 0\n0 0\n0\n##\n"
           "#button_sub_page02\nbtn.bmp\n130 100\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n\n0 0\n0 0\n0 0\n0\n##\n";
}

constexpr const char* kOverwriteBox =
    "#msgbox_moresave\nbox.bmp\n20 20\n1 1\n0 0\nyes.bmp\n30 60\n1 3\n0 0\n0 1\n0 2\n0 2\n0 2\n"
    "no.bmp\n80 60\n1 3\n0 0\n0 1\n0 2\n0 2\n0 2\n##\n";

class DataSceneTest : public MenuFrameFixture {
protected:
    void SetUp() override {
        MenuFrameFixture::SetUp();
        PutPicture("back.bmp", 20, 10, Bgr{60, 60, 60});
        PutPicture("frame.bmp", 20, 50, Bgr{200, 200, 200});
        PutPicture("digits.bmp", 56, 6, Bgr{255, 255, 255});
        PutPicture("phase0.bmp", 8, 8, Bgr{0, 0, 255});
        PutPicture("phase1.bmp", 8, 8, Bgr{0, 255, 0});
        PutPicture("save_bg.bmp", 16, 16, Bgr{30, 0, 0});
        PutPicture("load_bg.bmp", 16, 16, Bgr{0, 30, 0});
        PutMenuPictures();
        dir.Write("cfg/MessageBox.ini", kOverwriteBox);
    }
    void OpenScreen(int kind, const std::string& layout = DataLayout(), int confirm = 0) {
        dir.Write("cfg/DataScene.ini", layout);
        if (!game) MakeGame();
        game->GetConfigData()->SetConfigData(14, confirm);
        Open(kind);
    }
    CExecuteDataScene* Screen() { return dynamic_cast<CExecuteDataScene*>(Scene()); }
    static POINT SlotCentre(int j) { return POINT{10 + (j % 2) * 30 + 5, 10 + (j / 2) * 20 + 5}; }
    void ClickSlot(int j) { Click(SlotCentre(j).x, SlotCentre(j).y); }
    bool SlotFileExists(int slot, const char* extension) {
        return std::filesystem::exists(os::MapPath(CExecuteDataScene::SlotFile(slot, extension)));
    }
    // Slot 1 saved with F[5] = 42, the running game's F[5] 7 after it, and
    // the load screen open.
    void OpenLoadScreenWithASave() {
        OpenScreen(DuruZudo::kSceneSave);
        game->GetGameData()->SetLocalSenarioData(5, 42);
        ClickSlot(0);
        Steps(2);
        game->GetGameData()->SetLocalSenarioData(5, 7);
        game->_ReturnScene(0, 0);
        Steps(2);
        OpenScreen(DuruZudo::kSceneLoad);
    }
    int TopKind() {
        const auto* top = game->GetGameData()->GetSceneStackTop();
        return top != nullptr ? top->kind : -100;
    }
};

TEST_F(DataSceneTest, TheFactoryMakesBothScreens) {
    MakeGame();
    for (int kind : {DuruZudo::kSceneSave, DuruZudo::kSceneLoad}) {
        auto* task = game->GetTaskFactory()->CreateTask(kind);
        auto* screen = dynamic_cast<CExecuteDataScene*>(task);
        ASSERT_NE(screen, nullptr) << kind;
        EXPECT_EQ(screen->IsLoadScreen(), kind == DuruZudo::kSceneLoad);
        game->GetTaskFactory()->ReleaseTask(task);
    }
}

TEST_F(DataSceneTest, SaveScreenSavesAnEmptySlotAtOnceAndShowsIt) {
    OpenScreen(DuruZudo::kSceneSave);
    ASSERT_NE(Screen(), nullptr);
    EXPECT_NE(Screen()->GetBackground(), nullptr);
    EXPECT_TRUE(Screen()->GetMenu().GetButton(0)->IsDown()) << "its own menu button";
    EXPECT_FALSE(Screen()->GetMenu().GetButton(1)->IsDown());
    for (int j = 0; j < 4; ++j) EXPECT_TRUE(Screen()->GetFrameButton(j)->HasButton()) << j;
    EXPECT_FALSE(Screen()->GetFrameButton(4)->HasButton());
    EXPECT_FALSE(Screen()->GetSlot(1).status);
    game->GetGameData()->SetLocalSenarioData(5, 42);
    game->GetGameData()->SetLocalSystemData(6, 1);
    pointer->pos = SlotCentre(1);
    Step({0});
    EXPECT_TRUE(Screen()->IsSaveRequested());
    EXPECT_EQ(Screen()->GetPendingSlot(), 1);
    Step();
    EXPECT_FALSE(Screen()->IsSaveRequested());
    EXPECT_TRUE(SlotFileExists(1, "sav"));
    EXPECT_TRUE(SlotFileExists(1, "bmp"));
    EXPECT_TRUE(Screen()->GetSlot(1).status);
    EXPECT_EQ(Screen()->GetSlot(1).values[6], 1);
    EXPECT_TRUE(Screen()->GetThumbnail(1)->IsLoaded());
    EXPECT_FALSE(Screen()->GetFrameButton(1)->IsDown()) << "set up again";
    EXPECT_EQ(Screen()->GetHoveredSlot(), 1);
    EXPECT_FALSE(Screen()->SlotDataDraws().empty());
}

TEST_F(DataSceneTest, AnOccupiedSlotAsksOnlyWithTheConfirmSetting) {
    OpenScreen(DuruZudo::kSceneSave, DataLayout(), 1);
    ClickSlot(0);
    ASSERT_TRUE(Screen()->GetSlot(0).status);
    Steps(2);
    ClickSlot(0);
    ASSERT_TRUE(Screen()->GetMenu().GetBox()->IsActive());
    EXPECT_EQ(Screen()->GetMenu().GetBox()->GetKind(), DuruZudo::CLayoutMenu::kBoxOverwrite);
    EXPECT_FALSE(Screen()->IsSaveRequested());
    Steps(16);
    // No: nothing saved, the slots set up again.
    Click(85, 65);
    EXPECT_FALSE(Screen()->IsSaveRequested());
    EXPECT_FALSE(Screen()->GetFrameButton(0)->IsDown());
    Steps(16);
    ClickSlot(0);
    Steps(16);
    pointer->pos = POINT{35, 65};
    Step({0});  // yes: the save is requested and the box closes
    EXPECT_TRUE(Screen()->IsSaveRequested());
    EXPECT_EQ(Screen()->GetPendingSlot(), 0);
    Step();
    EXPECT_FALSE(Screen()->IsSaveRequested());
    // Without the setting an occupied slot is saved at once.
    Steps(16);
    game->GetConfigData()->SetConfigData(14, 0);
    pointer->pos = SlotCentre(0);
    Step({0});
    EXPECT_TRUE(Screen()->IsSaveRequested());
}

TEST_F(DataSceneTest, AFailedSaveLogsOneLine) {
    OpenScreen(DuruZudo::kSceneSave);
    // A file where the save folder should be: nothing can be written.
    const std::string folder = os::MapPath(TovoGameSDK4th::Base::Auxiliary::GetUserDataDirectory());
    std::filesystem::create_directories(folder);
    std::filesystem::remove_all(folder + "/save");
    dir.Write("blocker", "x");
    std::filesystem::copy_file(dir.Native("blocker"), folder + "/save");
    LogCapture log;
    ClickSlot(2);
    std::vector<std::string> lines;
    for (const std::string& line : log.Lines()) {
        if (line.find("CExecuteDataScene::") != std::string::npos) lines.push_back(line);
    }
    // In the log's own form: where, what, and the slot's number.
    EXPECT_EQ(lines, std::vector<std::string>{SJIS("CExecuteDataScene::_DoSave() セーブに失敗、スロットはそのまま[3]")})
        << ::testing::PrintToString(log.Lines());
    EXPECT_FALSE(Screen()->GetSlot(2).status) << "the page shows what is on disk";
}

// The player is told of a save that could not be written, in the box of
// its own kind (also with the confirmations off); its button closes it.
TEST_F(DataSceneTest, AFailedSaveIsToldInTheBox) {
    dir.Write("cfg/MessageBox.ini", std::string(kOverwriteBox) +
                                        "#msgbox_savefailed\nbox.bmp\n20 20\n1 1\n0 0\nyes.bmp\n30 60\n1 3\n0 0\n"
                                        "0 1\n0 2\n0 2\n0 2\n##\n");
    OpenScreen(DuruZudo::kSceneSave);
    const std::string folder = os::MapPath(TovoGameSDK4th::Base::Auxiliary::GetUserDataDirectory());
    std::filesystem::create_directories(folder + "/save/save003.sav.new.tmp");
    ClickSlot(2);
    ASSERT_TRUE(Screen()->GetMenu().GetBox()->IsActive());
    EXPECT_EQ(Screen()->GetMenu().GetBox()->GetKind(), DuruZudo::CLayoutMenu::kBoxSaveFailed);
    EXPECT_FALSE(Screen()->GetSlot(2).status);
    Steps(16);
    Click(35, 65);
    EXPECT_FALSE(Screen()->GetMenu().GetBox()->IsActive());
}

// A save that no longer loads when the player picks it (spoilt after the
// page was read) is told in the box of its own kind: no fade, the running
// game and the load screen stay, the slot shows empty, and the box's one
// button closes it.
TEST_F(DataSceneTest, AFailedLoadIsToldInTheBox) {
    dir.Write("cfg/MessageBox.ini", std::string(kOverwriteBox) +
                                        "#msgbox_loadfailed\nbox.bmp\n20 20\n1 1\n0 0\nyes.bmp\n30 60\n1 3\n0 0\n"
                                        "0 1\n0 2\n0 2\n0 2\n##\n");
    OpenLoadScreenWithASave();
    CExecuteDataScene* screen = Screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(screen->GetFrameButton(0)->IsDisable());
    dir.Write("spoilt", "not a save");
    std::filesystem::copy_file(dir.Native("spoilt"), os::MapPath(CExecuteDataScene::SlotFile(0, "sav")),
                               std::filesystem::copy_options::overwrite_existing);
    ClickSlot(0);
    EXPECT_FALSE(screen->IsLoadRunning());
    ASSERT_TRUE(screen->GetMenu().GetBox()->IsActive());
    EXPECT_EQ(screen->GetMenu().GetBox()->GetKind(), DuruZudo::CLayoutMenu::kBoxLoadFailed);
    EXPECT_TRUE(screen->GetFrameButton(0)->IsDisable()) << "the page shows what is on disk";
    Steps(16);
    Click(35, 65);
    EXPECT_FALSE(screen->GetMenu().GetBox()->IsActive());
    Steps(70);
    EXPECT_EQ(Screen(), screen);
    EXPECT_EQ(TopKind(), DuruZudo::kSceneLoad);
    EXPECT_EQ(game->GetGameData()->GetLocalSenarioData(5), 7);
}

// A slot whose files belong together but whose record is not a game's
// (written by another program, or edited by hand).
void PutDamagedSave(int slot) {
    const auto bytes = [](std::string data) {
        return [data](const std::string& path) {
            return TovoGameSDK4th::Base::File::ReplaceFileDurably(path, data.data(), static_cast<uint32_t>(data.size()));
        };
    };
    ASSERT_TRUE(CExecuteDataScene::SlotSet(slot).Save({bytes("not a game record"), bytes(MakeBmp({100, 75})), nullptr}));
}

// The load screen shows such a slot damaged, in its picture's place under
// its frame, open to the pointer; chosen, it is told in the load-failed box
// and nothing is loaded.  On the save screen it asks before it is
// overwritten, as a slot holding a game does.
TEST_F(DataSceneTest, ADamagedSlotIsShownAndToldWhenChosen) {
    dir.Write("cfg/MessageBox.ini", std::string(kOverwriteBox) +
                                        "#msgbox_loadfailed\nbox.bmp\n20 20\n1 1\n0 0\nyes.bmp\n30 60\n1 3\n0 0\n"
                                        "0 1\n0 2\n0 2\n0 2\n##\n");
    MakeGame();
    PutDamagedSave(0);
    game->GetGameData()->SetLocalSenarioData(5, 7);
    OpenScreen(DuruZudo::kSceneLoad);
    CExecuteDataScene* screen = Screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->GetSlot(0).damaged);
    EXPECT_FALSE(screen->GetSlot(0).status);
    EXPECT_FALSE(screen->GetSlot(1).damaged) << "an empty slot is not damaged";
    EXPECT_FALSE(screen->GetFrameButton(0)->IsDisable());
    EXPECT_TRUE(screen->GetFrameButton(1)->IsDisable());
    // The damaged mark fills the thumbnail's place (100 x 75 from (12, 12))
    // where neither the slots' pictures nor its words lie.
    DrawFrame();
    EXPECT_EQ(capture.At(20, 80), 0x4a1c20u);
    EXPECT_EQ(capture.At(20, 95), 0x000000u) << "below the mark";
    ClickSlot(0);
    EXPECT_FALSE(screen->IsLoadRunning());
    ASSERT_TRUE(screen->GetMenu().GetBox()->IsActive());
    EXPECT_EQ(screen->GetMenu().GetBox()->GetKind(), DuruZudo::CLayoutMenu::kBoxLoadFailed);
    EXPECT_TRUE(screen->GetSlot(0).damaged);
    Steps(16);
    Click(35, 65);
    EXPECT_FALSE(screen->GetMenu().GetBox()->IsActive());
    Steps(70);
    EXPECT_EQ(Screen(), screen);
    EXPECT_EQ(game->GetGameData()->GetLocalSenarioData(5), 7);

    game->_ReturnScene(0, 0);
    Steps(2);
    OpenScreen(DuruZudo::kSceneSave, DataLayout(), 1);
    ASSERT_TRUE(Screen()->GetSlot(0).damaged);
    ClickSlot(0);
    ASSERT_TRUE(Screen()->GetMenu().GetBox()->IsActive());
    EXPECT_EQ(Screen()->GetMenu().GetBox()->GetKind(), DuruZudo::CLayoutMenu::kBoxOverwrite);
    EXPECT_FALSE(Screen()->IsSaveRequested());
}

// A slot whose record is not of its thumbnail's save shows empty; a save
// writes the settings at once.
TEST_F(DataSceneTest, ASlotOfMixedSavesShowsEmpty) {
    OpenScreen(DuruZudo::kSceneSave);
    game->GetConfigData()->SetGlobalData(100, 5);
    for (int j : {0, 1}) {
        game->GetGameData()->SetLocalSenarioData(5, 10 + j);
        ClickSlot(j);
        ASSERT_TRUE(Screen()->GetSlot(j).status) << j;
    }
    DuruZudo::CConfigData stored;
    stored.Load();
    EXPECT_EQ(stored.GetGlobalData(100), 5);
    std::filesystem::copy_file(os::MapPath(CExecuteDataScene::SlotFile(0, "sav")),
                               os::MapPath(CExecuteDataScene::SlotFile(1, "sav")),
                               std::filesystem::copy_options::overwrite_existing);
    Screen()->GetMenu().SelectPage(0);
    EXPECT_TRUE(Screen()->GetSlot(0).status);
    EXPECT_FALSE(Screen()->GetSlot(1).status);
}

TEST_F(DataSceneTest, PagesShowTheirOwnSlotNumbers) {
    OpenScreen(DuruZudo::kSceneSave);
    Click(134, 104);  // page 2
    EXPECT_EQ(Screen()->GetPage(), 1);
    EXPECT_TRUE(Screen()->GetMenu().GetButton(21)->IsDown());
    EXPECT_FALSE(Screen()->GetMenu().GetButton(20)->IsDown());
    ClickSlot(3);
    Step();
    EXPECT_TRUE(SlotFileExists(7, "sav")) << "slot 4 of page 2 is number 008";
    EXPECT_FALSE(SlotFileExists(3, "sav"));
}

TEST_F(DataSceneTest, LoadScreenLocksEmptySlotsAndLoadsAfterItsFade) {
    OpenLoadScreenWithASave();
    ASSERT_NE(Screen(), nullptr);
    EXPECT_TRUE(Screen()->IsLoadScreen());
    EXPECT_TRUE(Screen()->GetMenu().GetButton(1)->IsDown());
    EXPECT_FALSE(Screen()->GetFrameButton(0)->IsDisable());
    EXPECT_TRUE(Screen()->GetFrameButton(1)->IsDisable());
    EXPECT_TRUE(Screen()->GetBackButton(1)->IsDisable());
    // A box closing sets the slots up again, but an empty one stays locked.
    Screen()->GetMenu().CloseBox();
    EXPECT_TRUE(Screen()->GetFrameButton(1)->IsDisable());
    EXPECT_TRUE(Screen()->GetBackButton(1)->IsDisable());
    // An empty slot neither hovers nor loads.
    ClickSlot(1);
    EXPECT_EQ(Screen()->GetHoveredSlot(), -1);
    EXPECT_FALSE(Screen()->IsLoadRunning());
    ClickSlot(0);
    ASSERT_TRUE(Screen()->IsLoadRunning());
    CExecuteDataScene* screen = Screen();
    Steps(57);
    EXPECT_EQ(screen->GetLoadStep(), 0);
    EXPECT_EQ(game->GetGameData()->GetLocalSenarioData(5), 7);
    // Busy: the cancel key does nothing.
    Cancel();
    ASSERT_EQ(Screen(), screen);
    EXPECT_EQ(screen->GetLoadFadeValue(), 255);
    EXPECT_EQ(game->GetGameData()->GetLocalSenarioData(5), 42);
    Steps(2);
    EXPECT_EQ(TopKind(), DuruZudo::kSceneNormal) << "back where the load screen was opened";
}

TEST_F(DataSceneTest, HoveredSlotData) {
    OpenScreen(DuruZudo::kSceneSave);
    ClickSlot(1);
    Step();
    ASSERT_EQ(Screen()->GetHoveredSlot(), 1);
    // The slot game as the screen read it, with a known date.
    auto& slot = const_cast<CExecuteDataScene::SlotSummary&>(Screen()->GetSlot(1));
    const int values[7] = {2008, 3, 14, 9, 5, 30, 1};
    std::copy(std::begin(values), std::end(values), slot.values);
    const std::vector<Draw> draws = Screen()->SlotDataDraws();
    const std::vector<Draw> expected = {
        // slot 002: three digits always
        {0, 2, 100, 0}, {0, 0, 95, 0}, {0, 0, 90, 0},
        // 2008 / 3 / 14 (blank sign)
        {1, 8, 120, 10}, {1, 0, 115, 10}, {1, 0, 110, 10}, {1, 2, 105, 10}, {1, 10, 125, 10},
        {1, 3, 135, 10}, {1, 11, 140, 10},
        {1, 4, 150, 10}, {1, 1, 145, 10}, {1, 12, 155, 10},
        // 09 : 05 : 30 (a clock's two digits each)
        {2, 9, 110, 20}, {2, 0, 105, 20}, {2, 10, 115, 20},
        {2, 5, 125, 20}, {2, 0, 120, 20}, {2, 11, 130, 20},
        {2, 0, 140, 20}, {2, 3, 135, 20}, {2, 12, 145, 20},
        // phase 1
        {3, 1, 100, 40},
    };
    ASSERT_EQ(draws.size(), expected.size());
    for (size_t i = 0; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i], expected[i]) << i << ": " << draws[i].drawer << " " << draws[i].entry << " " << draws[i].x;
    }
    EXPECT_EQ(Screen()->GetDrawer(CExecuteDataScene::kNumberDrawer)->GetName(9), "digits.bmp");
    EXPECT_TRUE(Screen()->GetDrawer(CExecuteDataScene::kPhaseDrawer)->IsLoaded(1));
    EXPECT_FALSE(Screen()->GetDrawer(CExecuteDataScene::kPhaseDrawer)->IsLoaded(2));
    // A phase outside the drawer's entries draws nothing, and nothing breaks.
    slot.values[6] = 100000;
    DrawFrame();
}

TEST_F(DataSceneTest, AHugeGridOpensWithinTheSlotTables) {
    OpenScreen(DuruZudo::kSceneSave, DataLayout("40 40"));
    ASSERT_NE(Screen(), nullptr);
    EXPECT_EQ(Screen()->GetLayout().SlotsPerPage(), 480);
    EXPECT_TRUE(Screen()->GetFrameButton(479)->HasButton());
    DrawFrame();
}

// Damaged layouts: each opens, draws, hovers, saves where it has slots, and
// the cancel key still leaves.
struct DamagedRow {
    const char* name;
    std::string layout;
    int slots;
};

class DataSceneDamaged : public DataSceneTest, public ::testing::WithParamInterface<DamagedRow> {};

TEST_P(DataSceneDamaged, OpensAndLeaves) {
    const DamagedRow& row = GetParam();
    OpenScreen(DuruZudo::kSceneSave, row.layout);
    ASSERT_NE(Screen(), nullptr) << row.name;
    EXPECT_EQ(Screen()->GetLayout().SlotsPerPage(), row.slots) << row.name;
    MoveTo(SlotCentre(0).x, SlotCentre(0).y);
    ClickSlot(0);
    Step();
    DrawFrame();
    Cancel();
    EXPECT_EQ(TopKind(), DuruZudo::kSceneNormal) << row.name;
}

std::string Repeated(const std::string& line, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += line;
    return out;
}

const DamagedRow kDamagedRows[] = {
    {"no frame record", "#data_bg\nsave_bg.bmp\n##\n", 1},
    {"frame cut after the grid", "#frame\n3 2\n##\n", 6},
    {"frame without its end", "#frame\n2 2\nback.bmp\nframe.bmp\n", 4},
    {"numbers cut among their entries", FrameRecord("2 2") + "#number_data_no\n" + Digits(4) + "##\n#number_date\n##\n", 4},
    {"a thousand date entries", FrameRecord("2 2") + "#number_date\n" + Repeated("digits.bmp 14 1 3 0\n", 1000) + "##\n", 4},
    {"a thousand phases", FrameRecord("2 2") + "#number_phase\n1 1\n" + Repeated("phase0.bmp 1 1 0 0\n", 1000) + "##\n", 4},
    {"numbers in the names", FrameRecord("2 2") + "#data_bg\n7\nx y\n-1 -1\n99999 99999\n##\n", 4},
    {"stray ends and keys", "##\n##\n#frame\n#frame\n2 1\n##\n#page_show_object\n##\n#object\n", 1},
};

INSTANTIATE_TEST_SUITE_P(Layouts, DataSceneDamaged, ::testing::ValuesIn(kDamagedRows));

TEST_F(DataSceneTest, WithoutTheLayoutOnlyCancelWorks) {
    MakeGame();
    Open(DuruZudo::kSceneLoad);
    ASSERT_NE(Screen(), nullptr);
    EXPECT_FALSE(Screen()->GetFrameButton(0)->HasButton());
    ClickSlot(0);
    DrawFrame();
    EXPECT_EQ(TopKind(), DuruZudo::kSceneLoad);
    Cancel();
    EXPECT_EQ(TopKind(), DuruZudo::kSceneNormal);
}

}  // namespace
}  // namespace gloam::testing
