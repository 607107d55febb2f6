// The menu screens' rules that stand without a device picture: the save
// screen's first page and comments, its saves, the replay list and the
// replay's hand-over files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/FileWin32.h"
#include "engine/scenario/SaveSlot.h"
#include "game/AdvMainScene.h"
#include "game/App.h"
#include "game/DataScene.h"
#include "game/PlayViewScene.h"
#include "platform/os/ShiftJis.h"
#include "tests/engine/graphics/TextureFixture.h"

namespace {

TEST(DataSceneTest, OpensOnThePageOfTheLastSaveWhenThatIsASlot) {
    struct Case {
        int lastSaved, page;
    };
    for (const Case c : {Case{-1, 0}, Case{0, 0}, Case{19, 0}, Case{44, 2}, Case{119, 5}, Case{120, 0},
                         Case{139, 0}, Case{5000, 0}, Case{-20, 0}, Case{INT32_MIN, 0}}) {
        EXPECT_EQ(CDataScene::FirstPage(c.lastSaved), c.page) << c.lastSaved;
    }
}

TEST(DataSceneTest, LongCommentsAreCutOnACharacterBeforeTheEllipsis) {
    const std::string kana = SJIS("あ");
    const std::string ellipsis = "\x81\x63";
    struct Case {
        std::string text, comment;
    };
    const Case cases[] = {
        {std::string(48, 'a'), std::string(48, 'a')},
        {std::string(49, 'a'), std::string(46, 'a') + ellipsis},
        // 24 two-byte characters are 48 bytes: whole.
        {[&] { std::string s; for (int i = 0; i < 24; ++i) s += kana; return s; }(),
         [&] { std::string s; for (int i = 0; i < 24; ++i) s += kana; return s; }()},
        // A character across byte 46 is left out whole: 45 bytes and the ellipsis.
        {std::string(45, 'a') + kana + "bb", std::string(45, 'a') + ellipsis},
        {std::string(1, 'a') + [&] { std::string s; for (int i = 0; i < 24; ++i) s += kana; return s; }(),
         std::string(1, 'a') + [&] { std::string s; for (int i = 0; i < 22; ++i) s += kana; return s; }() + ellipsis},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDataScene::MakeComment(c.text), c.comment) << c.text.size();
        EXPECT_LE(CDataScene::MakeComment(c.text).size(), 48u);
    }
}

TEST(PlayViewListTest, LinesOfACategoryOutsideTheEightAreLeftOut) {
    gloam::testing::LogCapture log;
    const std::string text =
        "0 obj\\t_0.bmp - 1000 scr\\a.txt\n"
        "8 obj\\t_8.bmp - 1008 scr\\b.txt\n"
        "-1 obj\\t_m.bmp - 1009 scr\\c.txt\n"
        "x obj\\t_x.bmp - 1010 scr\\d.txt\n"
        "7 obj\\t_7.bmp second 1007 scr\\e.txt scr\\f.txt scr\\g.txt 1 2 3\n"
        "0 obj\\t_1.bmp - 1001\n";
    TovoGameSDK4th::Base::File::CScriptReader reader;
    ASSERT_TRUE(reader.LoadFromMemory(text.data(), static_cast<uint32_t>(text.size())));
    CPlayViewScene::Lists lists;
    CPlayViewScene::ReadList(reader, lists);
    ASSERT_EQ(lists[0].size(), 2u);
    EXPECT_EQ(lists[0][0].thumbnail, "obj\\t_0.bmp");
    EXPECT_EQ(lists[0][0].startStep, 1000);
    EXPECT_EQ(lists[0][1].scenarios[0], "");
    ASSERT_EQ(lists[7].size(), 1u);
    EXPECT_EQ(lists[7][0].secondName, "second");
    EXPECT_EQ(lists[7][0].scenarios[2], "scr\\g.txt");
    for (int c = 1; c < 7; ++c) EXPECT_TRUE(lists[c].empty()) << c;
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"a text in memory: left out 3 lines of no category 0..7"});
}

// A category keeps the entries its seven pages of 25 show: the rest of a
// list longer than any is left out and told in one log line.
TEST(PlayViewListTest, ACategoryKeepsWhatItsPagesShow) {
    gloam::testing::LogCapture log;
    TempDir dir;
    std::string text;
    for (int i = 0; i < 70000; ++i) text += std::to_string(i % 2) + " obj\\t.bmp - " + std::to_string(i) + "\n";
    dir.Write("cfg/play_view2.ini", text);
    TovoGameSDK4th::Base::File::CScriptReader reader;
    ASSERT_TRUE(reader.Load(dir.EnginePath() + "\\cfg\\play_view2.ini"));
    CPlayViewScene::Lists lists;
    CPlayViewScene::ReadList(reader, lists);
    ASSERT_EQ(lists[0].size(), 175u);
    ASSERT_EQ(lists[1].size(), 175u);
    EXPECT_EQ(lists[1].back().startStep, 349);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{dir.EnginePath() + "\\cfg\\play_view2.ini: left out the lines "
                                                    "after line 65536, 32593 lines of category 0 past the first 175, "
                                                    "32593 lines of category 1 past the first 175"});
}

// The application object on the test thread's window.
class MenuSceneTest : public gloam::testing::TextureFixtureT<200, 150> {
protected:
    std::string SaveFolder() { return userData.Path() + "/Pellow/save"; }
    // Files cannot be written: a file stands where the save folder would.
    void BlockSaveFolder() {
        std::filesystem::create_directories(userData.Path() + "/Pellow");
        userData.Write("Pellow/save", "not a folder");
    }
    // The running adventure scene, as the factory makes it.
    static std::unique_ptr<CAdvMainScene> StartGame(CApp& app) {
        auto game = std::make_unique<CAdvMainScene>(false, false, false, false, 0, false);
        game->Set(&app);
        game->Initialize();
        return game;
    }
    // The confirmation window's button sheets (yes, no, a notice's OK) in a
    // start-up folder of their own, for the scope of the result (without
    // them the window asks through the system's message box instead).
    std::unique_ptr<ScopedCurrentDirectory> ConfirmWindowPictures() {
        for (const char* sheet : {"obj/c_001_000", "obj/c_001_001", "obj/c_000_014"}) {
            PutBmp(sheet, gloam::testing::BmpSpec{160, 120});
        }
        return std::make_unique<ScopedCurrentDirectory>(dir.Path());
    }
    // The save screen over a running game.
    struct Saving {
        CApp app;
        CDataScene scene{false};
        std::unique_ptr<CAdvMainScene> game = [this] {
            scene.Set(&app);
            return StartGame(app);
        }();
    };
};

TEST_F(MenuSceneTest, ASaveWritesTheSlotWithItsComment) {
    CApp app;
    CDataScene scene(false);
    scene.Set(&app);
    auto game = StartGame(app);
    app.GetGameData()->SetLocalSenarioData(7, 77);
    app.GetSnapshotGameData()->SetLocalSenarioData(8, 88);
    const std::string comment = SJIS("日本語のコメント");
    app.GetEditTextTexture()->SetText(comment);
    ASSERT_TRUE(scene.SaveSlot(2, 4));
    EXPECT_EQ(app.GetConfigData()->GetGlobalData(0), 44);
    EXPECT_TRUE(std::filesystem::exists(SaveFolder() + "/save045.sav"));
    EXPECT_TRUE(std::filesystem::exists(SaveFolder() + "/save045s.sav"));
    EXPECT_TRUE(std::filesystem::exists(SaveFolder() + "/save045.bmp"));
    // The page is read back.
    EXPECT_EQ(scene.GetPage(), 2);
    EXPECT_TRUE(scene.GetSlotGame(4).status);
    EXPECT_EQ(scene.GetSlotGame(4).comment, comment);
    EXPECT_EQ(scene.GetSlotGame(4).GetLocalSenarioData(7), 77);
    game.reset();

    // The load screen opens on that page; loading gives the running game
    // the saved records.
    app.GetGameData()->SetLocalSenarioData(7, 5);
    app.GetConfigData()->SetImageVariant(0);
    CDataScene load(true);
    load.Set(&app);
    load.SelectPage(CDataScene::FirstPage(app.GetConfigData()->GetGlobalData(0)));
    EXPECT_EQ(load.GetPage(), 2);
    ASSERT_TRUE(load.GetSlotGame(4).status);
    app.GetSnapshotGameData()->SetLocalSenarioData(8, 0);
    load.LoadGame(4);
    EXPECT_EQ(app.GetGameData()->GetLocalSenarioData(7), 77);
    EXPECT_EQ(app.GetGameData()->comment, comment);
    EXPECT_EQ(app.GetSnapshotGameData()->GetLocalSenarioData(8), 88);
    EXPECT_EQ(app.GetGameData()->GetLocalSystemData(60), 1);
    EXPECT_EQ(app.GetConfigData()->GetImageVariant(), 1);
}

// One line for a failed save, into a slot or a quick save: the first file
// that cannot be written ends it.
TEST_F(MenuSceneTest, AFailedSaveLogsOneLine) {
    const auto pictures = ConfirmWindowPictures();
    CApp app;
    CDataScene scene(false);
    scene.Set(&app);
    auto game = StartGame(app);
    BlockSaveFolder();
    app.GetConfigData()->SetGlobalData(0, 7);
    const std::pair<const char*, std::function<bool()>> saves[] = {
        {"slot", [&] { return scene.SaveSlot(0, 0); }},
        {"quick save", [&] { return app.QuickSave(); }},
    };
    for (const auto& [what, save] : saves) {
        log.Clear();
        EXPECT_FALSE(save()) << what;
        EXPECT_EQ(log.Lines().size(), 1u) << what;
    }
    EXPECT_EQ(app.GetConfigData()->GetGlobalData(0), 7);
    // The quick-save ring still names no save: none was written.
    EXPECT_EQ(app.GetConfigData()->GetGlobalData(5), -1);
    game.reset();
}

// A save whose thumbnail cannot be written fails whole: the slot keeps the
// record, thumbnail and snapshot it had, byte for byte.
TEST_F(MenuSceneTest, ASaveWithoutItsThumbnailKeepsTheOldSlot) {
    Saving saving;
    CApp& app = saving.app;
    CDataScene& scene = saving.scene;
    ASSERT_TRUE(scene.SaveSlot(0, 2));
    const char* names[] = {"save003.sav", "save003.bmp", "save003s.sav"};
    std::map<std::string, std::string> before;
    for (const char* name : names) before[name] = userData.ReadAll(std::string("Pellow/save/") + name);
    app.GetGameData()->SetLocalSenarioData(7, 7);
    app.GetSnapshotGameData()->SetLocalSenarioData(8, 8);
    // Folders where the thumbnail's temporary files would go.
    for (const char* blocker : {"save003.bmp.tmp", "save003.bmp.new.tmp"}) {
        std::filesystem::create_directories(SaveFolder() + "/" + blocker);
    }
    EXPECT_FALSE(scene.SaveSlot(0, 2));
    for (const char* name : names) EXPECT_EQ(userData.ReadAll(std::string("Pellow/save/") + name), before[name]) << name;
}

// A save that cannot be written is told in the confirmation window, also
// with the confirmations turned off.
TEST_F(MenuSceneTest, AFailedSaveIsToldToThePlayer) {
    const auto pictures = ConfirmWindowPictures();
    for (const int confirm : {1, 0}) {
        Saving saving;
        saving.app.GetConfigData()->SetConfigData(14, confirm);
        CDataScene& scene = saving.scene;
        std::filesystem::create_directories(SaveFolder() + "/save001.sav.new.tmp");
        EXPECT_FALSE(scene.SaveSlot(0, 0)) << confirm;
        CAdvCheckWindow& window = scene.GetCheckWindow();
        EXPECT_TRUE(window.IsOpen()) << confirm;
        EXPECT_EQ(window.GetKind(), CAdvCheckWindow::kSaveFailed) << confirm;
        EXPECT_FALSE(window.HasResult()) << "the player reads it first; confirm " << confirm;
        EXPECT_FALSE(std::filesystem::exists(SaveFolder() + "/save001.sav")) << confirm;
        std::filesystem::remove_all(SaveFolder());
        }
}

// A slot whose snapshot belongs to another save is refused: the load screen
// shows it empty, quick load takes the first whole quick save instead.
TEST_F(MenuSceneTest, ASlotOfMixedSavesDoesNotLoad) {
    Saving saving;
    CApp& app = saving.app;
    CDataScene& scene = saving.scene;
    for (int number : {121, 122}) {
        app.GetGameData()->SetLocalSenarioData(7, number);
        app.GetSnapshotGameData()->SetLocalSenarioData(8, number);
        ASSERT_TRUE(number == 121 ? scene.SaveSlot(6, 0) : app.QuickSave());
    }
    ASSERT_EQ(app.GetConfigData()->GetGlobalData(5), 122);
    std::filesystem::copy_file(SaveFolder() + "/save121s.sav", SaveFolder() + "/save122s.sav",
                               std::filesystem::copy_options::overwrite_existing);
    CDataScene load(true);
    load.Set(&app);
    load.SelectPage(6);
    EXPECT_TRUE(load.GetSlotGame(0).status);
    EXPECT_FALSE(load.GetSlotGame(1).status);
    ASSERT_TRUE(app.QuickLoad());
    EXPECT_EQ(app.GetGameData()->GetLocalSenarioData(7), 121);
    EXPECT_EQ(app.GetSnapshotGameData()->GetLocalSenarioData(8), 121);
}

// A save keeps the settings on the disk at once: the last slot saved and
// the newest quick save survive a program that ends without its own exit.
TEST_F(MenuSceneTest, ASaveWritesTheSettingsToo) {
    Saving saving;
    CApp& app = saving.app;
    CDataScene& scene = saving.scene;
    const auto stored = [](int index) {
        DuruZudo::CConfigData config;
        config.Load();
        return config.GetGlobalData(index);
    };
    ASSERT_TRUE(scene.SaveSlot(1, 3));
    EXPECT_EQ(stored(0), 23);
    ASSERT_TRUE(app.QuickSave());
    EXPECT_EQ(stored(5), 121);
}

TEST_F(MenuSceneTest, AReplayStartsOnlyWhenBothFilesWereWritten) {
    CApp app;
    CPlayViewScene scene;
    scene.Set(&app);
    PlayViewListLine line;
    line.startStep = 1010;
    scene.SetList(0, {line});
    DuruZudo::CConfigData& config = *app.GetConfigData();

    // The second file cannot replace a folder of that name.
    std::filesystem::create_directories(SaveFolder() + "/playview2.sav/inside");
    log.Clear();
    EXPECT_FALSE(scene.StartReplay(0));
    EXPECT_EQ(config.GetGlobalData(201), 0);
    EXPECT_EQ(config.GetGlobalData(202), 0);
    EXPECT_TRUE(log.Has(SJIS("CPlayViewScene::StartReplay() 回想用のセーブに失敗したので再生しない")));

    std::filesystem::remove_all(SaveFolder() + "/playview2.sav");
    app.GetGameData()->SetLocalSenarioData(3, 33);
    EXPECT_TRUE(scene.StartReplay(0));
    EXPECT_EQ(config.GetGlobalData(201), 1);
    EXPECT_EQ(config.GetGlobalData(202), 1010);
    DuruZudo::CGameData back;
    ASSERT_TRUE(back.Load(CPlayViewScene::ReplayPath("playview.sav")));
    EXPECT_EQ(back.GetLocalSenarioData(3), 33);
    EXPECT_FALSE(scene.StartReplay(1));  // no such entry
}


// A save whose story step the chart does not hold is not loaded, by the
// load screen or the quick load: the running game stays, one line and the
// cancel sound and the load screen's notice tell it.  A step the chart
// holds loads.
TEST_F(MenuSceneTest, ASaveWhoseStepTheChartDoesNotHoldIsNotLoaded) {
    dir.Write("cfg/story.ini", "0 play scr\\S0010.txt 2\n2 play scr\\S0020.txt 9999\n9999 title\n");
    ScopedCurrentDirectory cwd(dir.Path());
    CApp app;
    const auto save = [&](int number, int step) {
        DuruZudo::CGameData game;
        game.SetLocalSystemData(101, step);
        game.SetLocalSenarioData(7, 70 + step);
        ASSERT_TRUE(game.Save(CDataScene::SlotPath(number, "", "sav")));
        ASSERT_TRUE(game.Save(CDataScene::SlotPath(number, "s", "sav")));
        if (number == 121) userData.Write("Pellow/save/save121.bmp", gloam::testing::MakeBmp({}));
    };
    int told = -1;  // the notice the load screen opened
    const std::pair<const char*, std::function<bool()>> loaders[] = {
        {"load screen",
         [&] {
             CDataScene load(true);
             load.Set(&app);
             load.SelectPage(0);
             const bool loaded = load.LoadGame(0);
             told = load.GetCheckWindow().IsOpen() ? load.GetCheckWindow().GetKind() : -1;
             return loaded;
         }},
        {"quick load", [&] { return app.QuickLoad(); }},
    };
    struct Case {
        int step;
        bool loads;
    };
    for (const auto& [what, loader] : loaders) {
        for (const Case c : {Case{13, false}, Case{10000, false}, Case{-1, false}, Case{2, true}}) {
            save(1, c.step);
            save(121, c.step);
            app.GetConfigData()->SetGlobalData(5, 121);
            app.GetGameData()->Clear();
            app.GetGameData()->SetLocalSenarioData(7, 5);
            log.Clear();
            EXPECT_EQ(loader(), c.loads) << what << " " << c.step;
            EXPECT_EQ(app.GetGameData()->GetLocalSenarioData(7), c.loads ? 70 + c.step : 5) << what << " " << c.step;
            if (c.loads) continue;
            const std::string line = SJIS("CApp::RestoreGame() セーブのステップがチャートにありません : ") + std::to_string(c.step);
            const std::vector<std::string> lines = log.Lines();
            EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << what << " " << c.step;
            if (std::string_view(what) == "load screen") {
                EXPECT_EQ(told, CAdvCheckWindow::kLoadFailed) << c.step;
            }
        }
    }
}

// A slot whose files belong together (a save of another program, one
// edited by hand) but whose record or snapshot does not load shows damaged,
// its picture left out, and can be chosen: the load screen tells the player
// that it did not load, and the running game stays.
TEST_F(MenuSceneTest, ADamagedSlotShowsDamagedAndIsTold) {
    const auto pictures = ConfirmWindowPictures();
    // The screen draws on the application's frame: the only one a window
    // may have.
    frame.reset();
    CApp app;
    DuruZudo::CGameData whole;
    whole.SetLocalSenarioData(7, 77);
    const auto record = [&](const std::string& path) { return whole.Save(path); };
    const auto junk = [](const std::string& path) {
        return TovoGameSDK4th::Base::File::ReplaceFileDurably(path, "not a game record", 17);
    };
    const std::string bmp = gloam::testing::MakeBmp(gloam::testing::BmpSpec{100, 75});
    const auto thumbnail = [&](const std::string& path) {
        return TovoGameSDK4th::Base::File::ReplaceFileDurably(path, bmp.data(), static_cast<uint32_t>(bmp.size()));
    };
    // Slots 1 to 3 damaged: record and snapshot, the record, the snapshot;
    // slot 4 whole.
    const DuruZudo::CSaveSlot::Writer parts[][2] = {{junk, junk}, {junk, record}, {record, junk}, {record, record}};
    for (int n = 1; n <= 4; ++n) {
        ASSERT_TRUE(CApp::Slot(n).Save({parts[n - 1][0], thumbnail, parts[n - 1][1]})) << n;
    }
    app.GetGameData()->SetLocalSenarioData(7, 5);
    CDataScene load(true);
    load.Set(&app);
    load.Initialize();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(load.IsDamaged(i), i < 3) << i;
        EXPECT_EQ(load.GetSlotButtons().GetAlpha(i), 255) << "usable " << i;
    }
    EXPECT_TRUE(load.GetSlotGame(3).status);
    // Slot 1's picture is not shown: its place shows the damaged fill.
    auto* appFrame = app.GetDrawFrame();
    ASSERT_TRUE(appFrame->BeginScene());
    appFrame->Clear(0xff000000);
    load.Draw();
    ASSERT_TRUE(appFrame->EndScene());
    ASSERT_TRUE(appFrame->Present());
    EXPECT_EQ(capture.At(88, 95), 0x4a1c20u);
    for (int i = 0; i < 3; ++i) {
        load.GetCheckWindow().Close();
        EXPECT_FALSE(load.LoadGame(i)) << i;
        EXPECT_TRUE(load.GetCheckWindow().IsOpen()) << i;
        EXPECT_EQ(load.GetCheckWindow().GetKind(), CAdvCheckWindow::kLoadFailed) << i;
        EXPECT_EQ(app.GetGameData()->GetLocalSenarioData(7), 5) << i;
    }
}

}  // namespace
