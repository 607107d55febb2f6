#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>

#include <string>
#include <vector>

#include "engine/base/AppInitializer.h"
#include "engine/base/FPSTimer.h"
#include "engine/base/FileWin32.h"
#include "engine/base/Utility.h"
#include "engine/scenario/TalkManager.h"
#include "game/App.h"
#include "game/BeginScript.h"
#include "game/SceneFactory.h"
#include "game/TitleScene.h"
#include "platform/os/PathMap.h"
#include "platform/os/ShiftJis.h"
#include "tests/engine/graphics/TextureFixture.h"
#include "tests/engine/sound/SoundFixtures.h"

namespace {

using Picture = DuruZudo::TalkCgImageManagerData::GraphicsData;

TEST(QuickSaveCommentTest, LineBreaksGoAndLongTextIsCutOnACharacter) {
    const std::string kanji = SJIS("あ");  // two bytes
    const std::string ellipsis = SJIS("…");
    struct Case {
        std::string message, comment;
    };
    const Case cases[] = {
        {"", ""},
        {"one\r\ntwo", "onetwo"},
        {std::string(48, 'a'), std::string(48, 'a')},
        {std::string(47, 'a') + "\r\nb", std::string(48, 'a').substr(0, 47) + "b"},
        {std::string(49, 'a'), std::string(46, 'a') + ellipsis},
        // A character across byte 46 is left out whole.
        {std::string(45, 'a') + kanji + "bbb", std::string(45, 'a') + ellipsis},
        {std::string(44, 'a') + kanji + "bbb", std::string(44, 'a') + kanji + ellipsis},
    };
    for (const Case& c : cases) EXPECT_EQ(CApp::MakeQuickSaveComment(c.message), c.comment) << c.message.size();
}

Picture Layer(int id, const std::string& file) {
    Picture p;
    p.valid = true;
    p.id = id;
    p.fileName = file;
    p.alpha = 99;
    return p;
}

std::vector<std::pair<int, std::string>> Layers(DuruZudo::CGameData& data) {
    std::vector<std::pair<int, std::string>> out;
    for (const Picture& p : data.GetTalkData()->pictures.pictures) out.emplace_back(p.id, p.fileName);
    return out;
}

TEST(PairedLayerTest, OldSavesGetThePartnersOfTheirLayers) {
    DuruZudo::CGameData data;
    auto& pictures = data.GetTalkData()->pictures.pictures;
    pictures = {Layer(160, "sc\\ch_a.bmp"), Layer(100, "bg\\bg_000.bmp"), Layer(200, "sc\\sc9_001_002.bmp")};
    CApp::FixPairedLayers(data);
    using L = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(Layers(data), (L{{160, "sc\\ch_a.bmp"},
                               {100, "bg\\bg_000.bmp"},
                               {200, "sc\\sc9_001_002.bmp"},
                               {201, "sc_h\\sc9_000_002.bmp"},
                               {161, "sc\\ch_a.bmp"}}));
    EXPECT_EQ(pictures.back().alpha, 99);  // a copy of the whole state
    CApp::FixPairedLayers(data);  // now paired: nothing more
    EXPECT_EQ(pictures.size(), 5u);

    pictures = {Layer(300, "sc9"), Layer(161, "x")};
    CApp::FixPairedLayers(data);
    EXPECT_EQ(pictures.size(), 2u);
    pictures = {Layer(300, "sc9")};  // a short name is copied as it is
    CApp::FixPairedLayers(data);
    EXPECT_EQ(Layers(data), (L{{300, "sc9"}, {301, "sc9"}}));
}

TEST(SceneFactoryTest, MakesTheScenesOfTheTable) {
    CSceneFactory factory;
    for (int id = -1; id <= 30; ++id) {
        DuruZudo::ITask* task = factory.CreateTask(id);
        const bool listed = id >= 2 && id <= 28;
        EXPECT_EQ(task != nullptr, listed) << id;
        factory.ReleaseTask(task);
    }
}

// The thumbnail of a quick save put on the disk.
enum class Thumbnail { kPicture, kNotAPicture, kNone };

// A whole quick save of order `order` (0: saved before the quick saves had
// one), its record telling its number, committed `secondsAgo`.
void PutQuickSave(int number, int secondsAgo, uint32_t order = 0, Thumbnail thumbnail = Thumbnail::kPicture) {
    DuruZudo::CGameData record;
    record.SetLocalSenarioData(7, number);
    const std::string bmp = thumbnail == Thumbnail::kPicture ? gloam::testing::MakeBmp(gloam::testing::BmpSpec{})
                                                             : "BM, but no picture";
    const auto save = [&](const std::string& path) { return record.Save(path); };
    DuruZudo::CSaveSlot::Writer draw;
    if (thumbnail != Thumbnail::kNone) {
        draw = [&](const std::string& path) {
            return TovoGameSDK4th::Base::File::ReplaceFileDurably(path, bmp.data(), uint32_t(bmp.size()));
        };
    }
    DuruZudo::CSaveSlot slot = CApp::Slot(number);
    ASSERT_TRUE(slot.Save({save, draw, save}, order));
    // From one whole second, so that saves put as many seconds ago have one
    // time, as on a file system of whole-second times.
    using FileClock = std::filesystem::file_time_type::clock;
    static const auto kNow = std::chrono::floor<std::chrono::seconds>(FileClock::now());
    std::filesystem::last_write_time(os::MapPath(slot.MarkerPath()), kNow - std::chrono::seconds(secondsAgo));
}

// The application object on the test thread's window.
class AppTest : public gloam::testing::TextureFixtureT<64, 48> {
protected:
    std::string SaveFolder() { return userData.Path() + "/Pellow/save/"; }
    void PutThumbnail(int number) {
        char name[32];
        std::snprintf(name, sizeof name, "save%03d.bmp", number);
        userData.Write("Pellow/save/" + std::string(name), gloam::testing::MakeBmp(gloam::testing::BmpSpec{}));
    }
};

TEST_F(AppTest, QuickSavesGoRoundTheRing) {
    CApp app;
    EXPECT_FALSE(app.HasQuickSave());
    EXPECT_EQ(app.GetConfigData()->GetGlobalData(5), -1);
    EXPECT_TRUE(app.QuickSave());
    EXPECT_EQ(app.GetConfigData()->GetGlobalData(5), 121);
    for (int n = 122; n <= 140; ++n) PutQuickSave(n, 100);
    app.GetConfigData()->SetGlobalData(5, 130);
    EXPECT_TRUE(app.QuickSave());
    EXPECT_EQ(app.GetConfigData()->GetGlobalData(5), 131);
    app.GetConfigData()->SetGlobalData(5, 140);
    EXPECT_TRUE(app.QuickSave());
    EXPECT_EQ(app.GetConfigData()->GetGlobalData(5), 121);
    EXPECT_TRUE(std::filesystem::exists(userData.Native("Pellow/save/save121s.sav")));
}

// At start the ring names the newest quick save on the disk, found by the
// slots' save times: the settings may name the one before it (the program
// ended between the save and the settings' write), one further back (ended
// so twice in a row), or none.
TEST_F(AppTest, AtStartTheRingNamesTheNewestQuickSaveOnTheDisk) {
    // The ring gone round: 139, 140, then 121; 122 from the round before.
    PutQuickSave(122, 1000);
    PutQuickSave(139, 30);
    PutQuickSave(140, 20);
    PutQuickSave(121, 10);
    struct Case {
        int named, found;
    };
    for (const Case c : {Case{140, 121}, Case{139, 121}, Case{121, 121}, Case{-1, 121}, Case{135, 121}}) {
        {
            CApp app;
            app.GetConfigData()->SetGlobalData(5, c.named);
        }
        CApp app;
        EXPECT_EQ(app.GetConfigData()->GetGlobalData(5), c.found) << "named " << c.named;
    }
}

// When the settings name no whole quick save, the newest on the disk is
// taken, not the first in the ring: quick load loads it and the next quick
// save goes after it.
TEST_F(AppTest, WithoutTheNamedQuickSaveTheRingGoesOnFromTheNewest) {
    PutQuickSave(122, 30);
    PutQuickSave(125, 10);
    PutQuickSave(123, 20);
    for (const int named : {-1, 121, 130}) {
        CApp app;
        app.GetConfigData()->SetGlobalData(5, named);
        EXPECT_TRUE(app.HasQuickSave()) << named;
        EXPECT_EQ(app.GetConfigData()->GetGlobalData(5), 125) << named;
        app.GetConfigData()->SetGlobalData(5, named);
        EXPECT_TRUE(app.QuickSave()) << named;
        EXPECT_EQ(app.GetConfigData()->GetGlobalData(5), 126) << named;
        std::filesystem::remove(SaveFolder() + "save126.set");
        for (const char* part : {"save126.sav", "save126s.sav", "save126.bmp"}) std::filesystem::remove(SaveFolder() + part);
    }
}

// Quick saves that carry their order are ranked by it, whatever their file
// times (copied without their times, saved while the clock was ahead, two
// saves of one second on a file system of whole-second times) and the
// settings say (a game killed up to four times in a row between a quick
// save and the settings' write leaves them naming the save before the
// row).  Saves from before the order existed rank below every save
// that has one, and among themselves keep the file times and the settings'
// name.  The next quick save goes after the newest, with an order after
// every order in the ring.
TEST_F(AppTest, TheRingRanksQuickSavesByTheOrderOfSaving) {
    struct Put {
        int number, secondsAgo;
        uint32_t order;
    };
    struct Case {
        const char* name;
        std::vector<Put> saves;
        int named, found;
        uint32_t nextOrder;
    };
    const Case cases[] = {
        {"the older one's files newer", {{121, 5, 1}, {122, 9 * 3600, 2}}, 122, 122, 3},
        {"two in one second, the settings naming the first", {{121, 50, 1}, {122, 50, 2}}, 121, 122, 3},
        {"the ring gone round", {{122, 1, 2}, {140, 3, 20}, {121, 2, 21}}, 140, 121, 22},
        {"three saves made after the one the settings name",
         {{122, 40, 2}, {123, 1, 3}, {124, 30, 4}, {125, 20, 5}}, 122, 125, 6},
        {"four saves made after the one the settings name, gone round",
         {{138, 50, 18}, {139, 1, 19}, {140, 1, 20}, {121, 40, 21}, {122, 30, 22}}, 138, 122, 23},
        {"saves without an order before one with it", {{121, 5, 0}, {130, 10, 0}, {125, 100, 1}}, 121, 125, 2},
        {"saves without an order only: the newest file", {{121, 5, 0}, {130, 10, 0}}, 130, 121, 1},
        {"saves without an order only, of one second", {{121, 7, 0}, {130, 7, 0}}, 130, 130, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(SaveFolder());
        for (const Put& put : c.saves) PutQuickSave(put.number, put.secondsAgo, put.order);
        {
            CApp app;
            app.GetConfigData()->SetGlobalData(5, c.named);
        }
        CApp app;
        EXPECT_EQ(app.GetConfigData()->GetGlobalData(5), c.found);
        EXPECT_TRUE(app.QuickSave());
        const int next = c.found == CApp::kLastQuickSave ? CApp::kFirstQuickSave : c.found + 1;
        EXPECT_EQ(app.GetConfigData()->GetGlobalData(5), next);
        EXPECT_EQ(CApp::Slot(next).Order(), c.nextOrder);
    }
}

// The thumbnail is only a quick save's picture: a quick save whose
// thumbnail is not a picture, or that has none, loads.
TEST_F(AppTest, AQuickSaveLoadsWithoutItsPicture) {
    for (const Thumbnail thumbnail : {Thumbnail::kNotAPicture, Thumbnail::kNone}) {
        SCOPED_TRACE(thumbnail == Thumbnail::kNone ? "none" : "not a picture");
        std::filesystem::remove_all(SaveFolder());
        PutQuickSave(124, 10, 1, thumbnail);
        CApp app;
        EXPECT_TRUE(app.HasQuickSave());
        EXPECT_EQ(app.GetConfigData()->GetGlobalData(5), 124);
        EXPECT_TRUE(app.QuickLoad());
        EXPECT_EQ(app.GetGameData()->GetLocalSenarioData(7), 124);
    }
}

// What a program ended in the middle of a save left behind goes at start:
// temporary files and the pending parts of a save never committed.
TEST_F(AppTest, LeftoversOfAnEndedSaveGoAtStart) {
    const char* leftovers[] = {"cfg.sav.tmp", "read.sav.tmp", "save121.sav.new", "save121.bmp.new.tmp",
                               "save005s.sav.new"};
    for (const char* name : leftovers) userData.Write(std::string("Pellow/save/") + name, "half");
    PutThumbnail(121);
    CApp app;
    for (const char* name : leftovers) EXPECT_FALSE(std::filesystem::exists(SaveFolder() + name)) << name;
    EXPECT_TRUE(std::filesystem::exists(SaveFolder() + "save121.bmp"));
}

TEST_F(AppTest, AQuickLoadThatFailsKeepsTheRunningGame) {
    CApp app;
    EXPECT_FALSE(app.QuickLoad());  // none at all
    app.GetGameData()->SetLocalSenarioData(7, 77);
    PutThumbnail(121);
    userData.Write("Pellow/save/save121.sav", "damaged");
    userData.Write("Pellow/save/save121s.sav", "damaged");
    log.Clear();
    EXPECT_FALSE(app.QuickLoad());
    EXPECT_EQ(app.GetGameData()->GetLocalSenarioData(7), 77);
    EXPECT_TRUE(log.Has(SJIS("CApp::QuickLoad() セーブデータの読み込みに失敗[121]")));
}


// The title starts on silence: whatever the game left playing in the talk
// sound slots stops.
TEST_F(AppTest, TheTitleStopsTheTalkSounds) {
    dir.Write("se/loop.wav", soundfix::Wave(std::vector<int16_t>(44100 * 2, 10000), 2, 44100));
    ScopedCurrentDirectory cwd(dir.Path());
    CApp app;
    DuruZudo::CTalkManager* talk = app.GetTalkManager();
    const std::pair<int, int> slots[] = {{0, 0}, {1, 0}, {2, 0}, {1, 7}, {DuruZudo::CTalkSoundManager::kChannels - 1, 29}};
    for (const auto& [channel, slot] : slots) {
        ASSERT_TRUE(talk->LoadSound(channel, slot, "se\\loop.wav")) << channel << " " << slot;
        ASSERT_TRUE(talk->PlaySound(channel, slot, 0, 0, 0.0));
        ASSERT_TRUE(talk->IsSoundPlaying(channel, slot));
    }
    CTitleScene title;
    title.Set(&app);
    title.Initialize();
    for (const auto& [channel, slot] : slots) EXPECT_FALSE(talk->IsSoundPlaying(channel, slot)) << channel << " " << slot;
}

// A recording scene of the script frame.
class RestoreCount : public DuruZudo::ITask {
public:
    explicit RestoreCount(int* restores) : m_Restores(restores) {}
    void Initialize() override {}
    void Update() override {}
    void Draw() override {}
    void Restore() override { ++*m_Restores; }
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

private:
    int* m_Restores;
};

// Woken after a pushed scene, the script frame's start scene restores the
// frame's scenes.
TEST_F(AppTest, TheScriptFramesStartSceneRestoresItsFrameOnWaking) {
    CBeginScript scene;
    scene.Initialize();
    int restores = 0;
    scene.GetFrame()->GetSceneTaskControl()->GetTaskControl()->AddTask(new RestoreCount(&restores), 1, true);
    scene.Sleep();
    scene.Wakeup();
    EXPECT_EQ(restores, 1);
}

}  // namespace

// The music and system sound volumes are products of settings read from
// "cfg.sav", which may hold any number: at the ends of their fields the
// products stop at the limits.
TEST_F(AppTest, VolumeSettingsAtTheEndsOfTheirFieldsStayDefined) {
    CApp app;
    for (const int volume : {INT_MAX, INT_MIN, 100, 0}) {
        SCOPED_TRACE(volume);
        app.GetConfigData()->SetConfigData(8, volume);
        app.GetConfigData()->SetConfigData(9, volume);
        app.ApplyConfig();
        app.PlayDecideSound();
        CTitleScene::StartMusic(&app);
    }
}

namespace {

// A frame rate at an end of int made every frame's period 0 ms: the timer
// asked to skip the drawing of every frame, so the message window's plate
// never came up for a quick save to be clicked, and the scenario's waits
// ran to billions of frames.  The rate is held to what displays show (a
// negative one to 0, the timer's own pace), and frames are drawn again.
TEST_F(AppTest, AFrameRateAtAnEndOfIntIsHeldAndFramesAreDrawn) {
    const struct {
        const char* fps;
        int held;
    } cases[] = {{"2147483647", TovoGameSDK4th::Base::Timer::kMaxFPS}, {"-2147483648", 0}, {"120", 120}};
    auto& init = TovoGameSDK4th::Base::AppFrame::GetInitializerScript();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        init.Clear();
        init.Add("FPS", c.fps);
        CApp app;
        EXPECT_EQ(app.GetFPSTimer()->GetFPS(), c.held);
        EXPECT_EQ(app.GetConfigData()->GetFrameRate(), c.held);
        if (c.held == 0) continue;  // the timer keeps its own pace and count
        app.GetFPSTimer()->Reset();
        app.GetFPSTimer()->Wait();
        EXPECT_FALSE(app.GetFPSTimer()->IsSkipFrame()) << "a frame on time is drawn";
    }
    init.Clear();
}

}  // namespace
