/*
 * Checks CConfigData through the files it reads and writes: four lists in the cfg folder, and the
 * saves cfg.sav and read.sav. The lists are loaded while the object is built, by paths relative to
 * the current directory, so a test enters its folder first. Tests that need real saves call
 * StartProgram for that. Saved values are checked through the accessors and as raw bytes, where
 * the tables follow each other as A, B, S, D, E, G. Log lines are part of the result; Take empties
 * the capture, so old lines are taken before the step to be measured.
 */
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/base/AppInitializer.h"
#include "engine/base/Archive.h"
#include "engine/scenario/ConfigData.h"
#include "platform/os/CommandLine.h"
#include "platform/os/LittleEndian.h"
#include "support/LogCapture.h"
#include "support/PakBytes.h"
#include "support/TempDir.h"
#include "CheckedSlots.h"

using namespace DuruZudo;
using TovoGameSDK4th::Base::File::CArchive;

namespace {

std::string TempDirRead(const std::string& native) {
    std::ifstream in(native, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own folder with four small list files, and points XDG_DATA_HOME into it so
// that saves stay out of the user's real data. dir has to stay the first member, because appData
// and env are built from its path.
class ConfigDataTest : public ::testing::Test {
protected:
    ConfigDataTest() : appData(dir.Path() + "/appdata"), env("XDG_DATA_HOME", dir.Path() + "/appdata") {
        // The two entries of category 0 are not neighbours, so a lookup has to step over the one
        // of category 2. Index 3 stands in two entries, and 99999 lies past the 10000 seen flags.
        dir.Write("cfg/cg_view.ini",
                  "// gallery\n"
                  "#p 0 thumb0.bmp second0\n"
                  "3 ev01a.bmp\n"
                  "4 ev01b.bmp ev01b_alt.bmp\n"
                  "##\n"
                  "#p 2 thumb1.bmp\n"
                  "99999 far.bmp\n"
                  "##\n"
                  "#p 0 thumb2.bmp\n"
                  "3 ev01a.bmp\n");
        dir.Write("cfg/play_view.ini",
                  "#p 7 scene.bmp scene2.bmp\n"
                  "11\n"
                  "12\n"
                  "1 2 3,4\n"
                  "##\n"
                  "#p 7 short.bmp\n"
                  "5\n"
                  "##\n"
                  "#p 8\n");
        dir.Write("cfg/sound_view.ini",
                  "bgm\\01.ogg x title01.bmp 1 2 3 4 5 6 7 8 9 10 11 12\n"
                  "bgm\\02.ogg y title02.bmp\n");
        dir.Write("cfg/voice_type.ini",
                  "#type 3\nkon\nkan\n##\n#type 7\nko\n##\n");
    }

    // The members would go in this same order by themselves, but only after the body. Resetting
    // them here lets the command line be cleared once the initializer is gone.
    ~ConfigDataTest() override {
        back.reset();
        init.reset();
        cwd.reset();
        os::SetCommandLineText("");
    }

    // Starts the program in the fixture's folder: init.ini is read and the
    // user data folder is the one under appData.
    void StartProgram() {
        dir.Write("cfg/init.ini", "WindowWidth 800\nWindowHeight 600\nFPS 30\n");
        cwd = std::make_unique<ScopedCurrentDirectory>(dir.Path());
        os::SetCommandLineText("Gloamer");
        init = std::make_unique<TovoGameSDK4th::Base::AppFrame::CAppInitializer>(nullptr, nullptr, "", 1);
        // Enters the test folder again, so that what follows runs there whatever current directory
        // the initializer leaves.
        back = std::make_unique<ScopedCurrentDirectory>(dir.Path());
    }
    std::string SaveFolder() const { return appData + "/Pellow/save/"; }

    TempDir dir;
    std::string appData;
    ScopedEnv env;
    gloam::testing::LogCapture logs;
    std::unique_ptr<ScopedCurrentDirectory> cwd;
    std::unique_ptr<TovoGameSDK4th::Base::AppFrame::CAppInitializer> init;
    std::unique_ptr<ScopedCurrentDirectory> back;
};

TEST_F(ConfigDataTest, ListsFromTheCfgFolder) {
    ScopedCurrentDirectory cwd(dir.Path());
    CConfigData config;
    ASSERT_EQ(config.GetCgViewList().size(), 3u);
    // The page count is the highest category plus one: categories 0, 2 and 0 give 2 + 1 = 3,
    // although category 1 has no entries.
    EXPECT_EQ(config.GetCgViewPageCount(), 3);
    EXPECT_EQ(config.CountCgViewEntries(0), 2);
    const CgViewEntry* first = config.GetCgViewEntry(0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->thumbnail, "thumb0.bmp");
    EXPECT_EQ(first->secondName, "second0");
    ASSERT_EQ(first->images.size(), 2u);
    EXPECT_EQ(first->images[1].alternateName, "ev01b_alt.bmp");
    EXPECT_EQ(config.GetCgViewEntry(0, 1)->thumbnail, "thumb2.bmp");  // the last entry ends with the file
    EXPECT_EQ(config.GetCgViewEntry(0, 2), nullptr);
    EXPECT_EQ(config.GetCgViewEntry(1, 0), nullptr);

    const auto& plays = config.GetPlayViewList();
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_EQ(plays[0].id, 7);
    EXPECT_EQ(plays[0].name, "scene.bmp");
    EXPECT_EQ(plays[0].firstValue, 11);
    EXPECT_EQ(plays[0].secondValue, 12);
    EXPECT_EQ(plays[0].values, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(plays[1].firstValue, 5);
    EXPECT_EQ(plays[1].secondValue, 0);
    EXPECT_EQ(config.CountPlayViewEntries(7), 2);
    EXPECT_EQ(config.CountPlayViewEntries(8), 1);

    ASSERT_EQ(config.GetSoundViewList().size(), 2u);
    EXPECT_EQ(config.GetSoundViewFileName(0), "bgm\\01.ogg");
    EXPECT_EQ(config.GetSoundViewTitle(1), "title02.bmp");
    // The pairs do not start at the first number. Filled in order, slot 4 * 2 + 1 = 9 holds 12
    // only if slot 0 holds 3, which leaves 1 and 2 outside the pairs.
    EXPECT_EQ(config.GetSoundViewList()[0].pairs[4][1], 12);
    EXPECT_EQ(config.GetSoundViewFileName(2), "");
    EXPECT_EQ(config.GetSoundViewFileName(-1), "");

    // Voice types: "voice\" is dropped, the first matching type wins.
    EXPECT_EQ(config.GetVoiceType("voice\\kon1_0000.ogg"), 3);
    // kon1 matches both kon of type 3 and ko of type 7, and type 3 comes first in the file. ko_1
    // fits only ko, which gives 7. Kon1 fits nothing because case counts, and 0 means no type.
    EXPECT_EQ(config.GetVoiceType("kon1_0000.ogg"), 3);
    EXPECT_EQ(config.GetVoiceType("kan_1.ogg"), 3);
    EXPECT_EQ(config.GetVoiceType("ko_1.ogg"), 7);
    EXPECT_EQ(config.GetVoiceType("Kon1.ogg"), 0);
    EXPECT_EQ(config.GetVoiceType("zz.ogg"), 0);
}

TEST_F(ConfigDataTest, SeenAndHeardMarks) {
    ScopedCurrentDirectory cwd(dir.Path());
    CConfigData config;
    config.Reset();
    config.MarkCgSeen("ev01b.bmp");  // has an alternate name: not this one
    EXPECT_FALSE(config.IsCgSeen(4));
    config.MarkCgSeen("ev01b_alt.bmp");
    EXPECT_TRUE(config.IsCgSeen(4));
    config.MarkCgSeen("ev01a.bmp");  // every match
    EXPECT_TRUE(config.IsCgSeen(3));
    config.MarkCgSeen("far.bmp");  // a seen index beyond D marks nothing
    EXPECT_FALSE(config.IsCgSeen(99999));

    EXPECT_TRUE(config.IsNoSoundHeard());
    // Marks go by file name, queries by position in the list: 02.ogg is on the second line, so
    // flag 1 is set and flag 0 stays clear.
    config.MarkSoundHeard("bgm\\02.ogg");
    EXPECT_FALSE(config.IsNoSoundHeard());
    EXPECT_TRUE(config.IsSoundHeard(1));
    EXPECT_FALSE(config.IsSoundHeard(0));
    EXPECT_FALSE(config.IsSoundHeard(5000));
}

TEST_F(ConfigDataTest, MissingListsGiveEmptyLists) {
    TempDir empty;
    ScopedCurrentDirectory cwd(empty.Path());
    CConfigData config;
    // Without any entry the count is still 1, so a page count of 1 does not mean that there is
    // something to show.
    EXPECT_EQ(config.GetCgViewPageCount(), 1);
    EXPECT_EQ(config.CountCgViewEntries(0), 0);
    EXPECT_TRUE(config.IsNoSoundHeard());
    EXPECT_EQ(config.GetVoiceType("voice\\kon.ogg"), 0);
}

TEST_F(ConfigDataTest, DefaultsAndAccessors) {
    TempDir empty;
    ScopedCurrentDirectory cwd(empty.Path());
    CConfigData config;
    // Written before the failing Load, so that the zero and the empty string below can only come
    // from its reset.
    config.SetGlobalData(3, 9);
    config.SetGlobalString(2, "x");
    EXPECT_FALSE(config.Load());  // no cfg.sav: every value reset
    EXPECT_EQ(config.GetGlobalData(3), 0);
    EXPECT_EQ(config.GetGlobalString(2), "");
    // Index and expected default. The last pairs test the edges of the character voice volumes:
    // A[100] and A[199] start at 100, their outer neighbours A[99] and A[200] at 0.
    const std::pair<int, int> defaults[] = {{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 50}, {5, 50},
                                            {6, 100}, {7, 0}, {8, 80}, {9, 100}, {10, 80}, {11, 0},
                                            {12, 100}, {13, 1}, {14, 1}, {15, 2}, {16, 0}, {99, 0},
                                            {100, 100}, {199, 100}, {200, 0}};
    for (const auto& [index, value] : defaults) EXPECT_EQ(config.GetConfigData(index), value) << index;
    EXPECT_TRUE(config.IsEffectOn());
    EXPECT_EQ(config.GetBgmVolume(), 80);
    config.SetSkipReadOnly(true);
    EXPECT_EQ(config.GetConfigData(7), 1);
    // The volume of voice type n is kept in A[100 + n], so type 5 goes to A[105]. Type 100 would
    // land on A[200], just past the range.
    config.SetCharacterVoiceVolume(5, 40);
    EXPECT_EQ(config.GetConfigData(105), 40);
    config.SetCharacterVoiceVolume(100, 1);  // no such voice type: A[200] untouched
    EXPECT_EQ(config.GetConfigData(200), 0);
    EXPECT_EQ(config.GetCharacterVoiceVolume(-1), 0);
}

TEST_F(ConfigDataTest, ObserversAreToldOnceInOrder) {
    // Writes its id to a vector shared by the observers, which records the order of the calls. The
    // test sets order before the first NotifyUpdate.
    struct Observer : INotifyUpdateConfig {
        std::vector<int>* order;
        int id;
        CConfigData* seen = nullptr;
        void OnUpdateConfig(CConfigData* c) override {
            seen = c;
            order->push_back(id);
        }
    };
    TempDir empty;
    ScopedCurrentDirectory cwd(empty.Path());
    CConfigData config;
    std::vector<int> order;
    Observer a, b;
    a.order = b.order = &order;
    a.id = 1;
    b.id = 2;
    config.AddObserver(&b);
    config.AddObserver(&a);
    // Adding b again neither gives it a second call nor moves it: the first round yields 2, 1. One
    // RemoveObserver is then enough to silence it, and the second round appends only the 1 of a.
    config.AddObserver(&b);
    config.NotifyUpdate();
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    EXPECT_EQ(a.seen, &config);
    config.RemoveObserver(&b);
    config.NotifyUpdate();
    EXPECT_EQ(order, (std::vector<int>{2, 1, 1}));
}

TEST_F(ConfigDataTest, SaveAndLoadRoundTripInTheStreamLayout) {
    StartProgram();
    auto config = std::make_unique<CConfigData>();
    EXPECT_EQ(config->GetWindowWidth(), 800);
    EXPECT_EQ(config->GetWindowHeight(), 600);
    EXPECT_EQ(config->GetFrameRate(), 30);
    config->Reset();
    config->SetConfigData(8, 55);
    config->SetGlobalData(9999, -3);
    config->SetGlobalString(0, "abc");
    config->SetGlobalString(999, "z");
    config->MarkCgSeen("ev01a.bmp");  // D[3]
    config->MarkSoundHeard("bgm\\01.ogg");  // G[0]
    config->GetReadChecker()->MarkRead("scr\\S0010.txt", 4, true);
    ASSERT_TRUE(config->Save());

    // cfg.sav: A, B, S, D, E, G, ints of 4 bytes, strings with their length.
    const std::string save = SaveFolder();
    const std::string blob = TempDirRead(save + "cfg.sav");
    CArchive archive(false);
    ASSERT_TRUE(archive.LoadPacked(blob.data(), static_cast<uint32_t>(blob.size())));
    const std::vector<uint8_t>& bytes = archive.GetBuffer();
    const uint32_t sStart = 4 * (1000 + 10000);
    // S starts at 4 * 11000 = 44000. Each of its 1000 strings takes a 4-byte length, plus 3
    // letters for abc and 1 for z, 4004 bytes in all. D then starts at 48004, and the whole stream
    // has 44000 + 4004 + 48000 = 96004 bytes.
    const uint32_t sSize = 4 * 1000 + 3 + 1;
    ASSERT_EQ(bytes.size(), sStart + sSize + 4 * (10000 + 1000 + 1000));
    EXPECT_EQ(os::le::Read32(&bytes[4 * 8]), 55u);
    EXPECT_EQ(os::le::Read32(&bytes[4 * 1000 + 4 * 9999]), static_cast<uint32_t>(-3));
    EXPECT_EQ(os::le::Read32(&bytes[sStart]), 3u);
    EXPECT_EQ(std::string(&bytes[sStart + 4], &bytes[sStart + 7]), "abc");
    const uint32_t dStart = sStart + sSize;
    EXPECT_EQ(os::le::Read32(&bytes[dStart + 4 * 3]), 1u);
    // G follows the 10000 ints of D and the 1000 of E, so this is G[0].
    EXPECT_EQ(os::le::Read32(&bytes[dStart + 4 * 11000]), 1u);

    auto loaded = std::make_unique<CConfigData>();
    ASSERT_TRUE(loaded->Load());
    EXPECT_EQ(StreamOf(*loaded), StreamOf(*config));  // A, B, S, D, E and G
    EXPECT_TRUE(loaded->GetReadChecker()->IsRead("scr\\S0010.txt", 4));

    // Assignment copies the saved values only.
    auto copy = std::make_unique<CConfigData>();
    *copy = *loaded;
    EXPECT_EQ(StreamOf(*copy), StreamOf(*config));
    EXPECT_FALSE(copy->GetReadChecker()->IsRead("scr\\S0010.txt", 4));

    // A damaged cfg.sav resets everything and leaves read.sav unread.
    std::ofstream(save + "cfg.sav", std::ios::binary | std::ios::trunc) << "garbage";
    EXPECT_FALSE(loaded->Load());
    EXPECT_EQ(loaded->GetConfigData(8), 80);
    // read.sav is still on the disk with its mark, so false here means that Load did not read it
    // and also dropped the marks loaded earlier.
    EXPECT_FALSE(loaded->GetReadChecker()->IsRead("scr\\S0010.txt", 4));
}

TEST_F(ConfigDataTest, EmptyCfgSavReadsZeros) {
    // A whole packed blob whose stream is empty: every value past the end
    // (here all of them) reads as zero or empty.
    StartProgram();
    // dir.Write takes a path inside the folder, so the folder's own path and the slash after it
    // are cut off.
    dir.Write(SaveFolder().substr(dir.Path().size() + 1) + "cfg.sav", pak_bytes::Blob(""));
    auto config = std::make_unique<CConfigData>();
    config->Reset();
    config->SetGlobalString(0, "old");
    logs.Take();
    ASSERT_TRUE(config->Load());
    // Load succeeds, yet the values are zeros and not the defaults: the volume is 0 where a reset
    // gives 80.
    EXPECT_EQ(config->GetBgmVolume(), 0);
    EXPECT_EQ(config->GetGlobalString(0), "");
    EXPECT_TRUE(config->GetReadChecker()->GetEntries().empty());
    EXPECT_EQ(logs.Take().size(), 1u);  // the stream ended early
}

TEST_F(ConfigDataTest, HugeGalleryCategoriesAreLeftOut) {
    // Only category 4 lies in 0 to 999. 2147483647 is the largest 32-bit int, so a page count of
    // category plus one would overflow, and 99999999999 does not even fit into one.
    dir.Write("cfg/cg_view.ini",
              "#p 2147483647 t\n0 bg01\n##\n"
              "#p -1 n\n1 bg02\n##\n"
              "#p 4 ok.bmp\n2 bg03\n##\n"
              "#p 99999999999 big\n3 bg04\n");
    ScopedCurrentDirectory cwd(dir.Path());
    logs.Take();
    CConfigData config;
    EXPECT_EQ(logs.Take(), std::vector<std::string>{"cfg\\cg_view.ini: left out 3 \"#p\" records of a category "
                                                    "outside 0..999"});
    ASSERT_EQ(config.GetCgViewList().size(), 1u);
    EXPECT_EQ(config.GetCgViewPageCount(), 5);
    ASSERT_EQ(config.GetCgViewEntry(4, 0)->images.size(), 1u);
    EXPECT_EQ(config.GetCgViewEntry(4, 0)->images[0].name, "bg03");
    config.Reset();
    config.MarkCgSeen("bg01");  // the images of a refused entry are not kept
    EXPECT_FALSE(config.IsCgSeen(0));
}

// A list keeps the entries its marks can tell apart: 10 000 pictures of
// the gallery (D), 1 000 replay entries (E) and music tracks (G), 100 voice
// types with 1 000 prefixes; each file tells in one log line what it left
// out.
TEST_F(ConfigDataTest, ListsKeepWhatTheirMarksHold) {
    // Each file passes its limits by a known amount. The gallery has 1 + 10050 records, 51 too
    // many, and its first record lists 10100 pictures, 100 too many.
    std::string gallery = "#p 1 t.bmp\n", replay, music, voices = "#type 1\n";
    for (int i = 0; i < 10100; ++i) gallery += std::to_string(i) + " ev.bmp\n";
    for (int i = 0; i < 10050; ++i) gallery += "##\n#p 0 t.bmp\n";
    for (int i = 0; i < 1100; ++i) replay += "#p 0 x.bmp\n##\n";
    for (int i = 0; i < 1100; ++i) music += "bgm\\" + std::to_string(i) + ".ogg\n";
    for (int i = 0; i < 1100; ++i) voices += "v" + std::to_string(i) + "_\n";
    for (int i = 2; i < 122; ++i) voices += "##\n#type " + std::to_string(i) + "\nk\n";
    dir.Write("cfg/cg_view.ini", gallery);
    dir.Write("cfg/play_view.ini", replay);
    dir.Write("cfg/sound_view.ini", music);
    dir.Write("cfg/voice_type.ini", voices);
    ScopedCurrentDirectory cwd(dir.Path());
    logs.Take();
    CConfigData config;
    ASSERT_EQ(config.GetCgViewList().size(), size_t{CConfigData::kCgSeenCount});
    EXPECT_EQ(config.GetCgViewList().front().images.size(), size_t{CConfigData::kCgSeenCount});
    EXPECT_EQ(config.GetPlayViewList().size(), size_t{CConfigData::kPlayViewFlagCount});
    EXPECT_EQ(config.GetSoundViewList().size(), size_t{CConfigData::kSoundHeardCount});
    ASSERT_EQ(config.GetVoiceTypeList().size(), size_t{CConfigData::kVoiceTypeCount});
    EXPECT_EQ(config.GetVoiceTypeList()[0].prefixes.size(), size_t{CConfigData::kVoicePrefixCount});
    // v999_ is the thousandth prefix and the last one kept. The underscore stops v100_ from
    // matching v1000_1.ogg, which would give 1 instead of 0.
    EXPECT_EQ(config.GetVoiceType("v999_1.ogg"), 1);
    EXPECT_EQ(config.GetVoiceType("v1000_1.ogg"), 0);
    // The 199 prefix lines show that the limit of 1000 holds for the whole file: type 1 uses it up
    // and loses 100, then the kept types 2 to 100 lose their single line each, 99 more. The lines
    // of the 21 refused types are not counted.
    EXPECT_EQ(logs.Take(), (std::vector<std::string>{
                               "cfg\\cg_view.ini: left out 51 \"#p\" records past the first 10000, 100 picture "
                               "lines past the first 10000",
                               "cfg\\play_view.ini: left out 100 \"#p\" records past the first 1000",
                               "cfg\\sound_view.ini: left out 100 lines past the first 1000",
                               "cfg\\voice_type.ini: left out 21 \"#type\" records past the first 100, 199 "
                               "prefix lines past the first 1000",
                           }));
}

TEST_F(ConfigDataTest, TablesAreReachedByCheckedIndexes) {
    ScopedCurrentDirectory cwd(dir.Path());
    auto config = std::make_unique<CConfigData>();
    config->Reset();
    // Lambdas without captures convert to the plain function pointers of SlotTable. The samples
    // must not be 0, since that is what a refused read gives.
    const SlotTable<CConfigData, int32_t> values[] = {
        {"A", CConfigData::kSystemValueCount, [](const CConfigData& c, int i) { return c.GetConfigData(i); },
         [](CConfigData& c, int i, const int32_t& v) { c.SetConfigData(i, v); }, -4},
        {"B", CConfigData::kFlagCount, [](const CConfigData& c, int i) { return c.GetGlobalData(i); },
         [](CConfigData& c, int i, const int32_t& v) { c.SetGlobalData(i, v); }, 3},
    };
    for (const auto& table : values) ExpectCheckedSlots(*config, table, logs);
    const SlotTable<CConfigData, std::string> strings{
        "S", CConfigData::kStringCount, [](const CConfigData& c, int i) { return c.GetGlobalString(i); },
        [](CConfigData& c, int i, const std::string& v) { c.SetGlobalString(i, v); }, "g"};
    ExpectCheckedSlots(*config, strings, logs);

    // The flag tables only read by index: outside them nothing is seen.
    for (int index : {-1, CConfigData::kCgSeenCount, INT_MIN}) EXPECT_FALSE(config->IsCgSeen(index)) << index;
    for (int index : {-1, CConfigData::kSoundHeardCount}) EXPECT_FALSE(config->IsSoundHeard(index)) << index;
    for (int index : {-1, CConfigData::kPlayViewFlagCount}) EXPECT_FALSE(config->IsPlayViewSeen(index)) << index;
    // One line for each refused read: 3 + 2 + 2 = 7. ExpectCheckedSlots has already taken the
    // lines of its own calls.
    EXPECT_EQ(logs.Take().size(), 7u);
}

TEST_F(ConfigDataTest, ReplayFlagsComeFromCfgSav) {
    // Nothing in the game writes E: a saved E[999] is what the menus see.
    StartProgram();
    auto config = std::make_unique<CConfigData>();
    config->Reset();
    std::vector<uint8_t> stream = StreamOf(*config);
    // E lies behind A, B, S and D: 44000 + 4000 + 40000 = 88000. The strings take just their
    // 4-byte lengths, because Reset left them empty.
    const size_t e = 4 * (1000 + 10000) + 4 * 1000 + 4 * 10000;
    // Stored as 7, which still has to read as seen, so the flag is not a comparison with 1.
    os::le::Write32(&stream[e + 4 * 999], 7);
    dir.Write(SaveFolder().substr(dir.Path().size() + 1) + "cfg.sav",
              pak_bytes::Blob(std::string(stream.begin(), stream.end())));
    ASSERT_TRUE(config->Load());
    EXPECT_TRUE(config->IsPlayViewSeen(999));
    EXPECT_FALSE(config->IsPlayViewSeen(998));
    EXPECT_FALSE(config->IsCgSeen(999));
}

}  // namespace
