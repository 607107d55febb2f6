#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <memory>
#include <string>

#include "engine/base/Archive.h"
#include "engine/base/Zip.h"
#include "engine/scenario/GameData.h"
#include "platform/os/LittleEndian.h"
#include "support/LogCapture.h"
#include "support/PakBytes.h"
#include "support/SpawnSelf.h"
#include "support/TempDir.h"
#include "CheckedSlots.h"

using namespace DuruZudo;
using TovoGameSDK4th::Base::File::CArchive;

namespace {

// Expected stream bytes, written field by field.
struct Bytes {
    std::string s;
    Bytes& u8(uint8_t v) { s.push_back(static_cast<char>(v)); return *this; }
    Bytes& i32(int32_t v) { os::le::Append32(s, static_cast<uint32_t>(v)); return *this; }
    Bytes& f32(float v) { uint32_t b; std::memcpy(&b, &v, 4); os::le::Append32(s, b); return *this; }
    Bytes& f64(double v) { uint64_t b; std::memcpy(&b, &v, 8); os::le::Append64(s, b); return *this; }
    Bytes& str(const std::string& v) { i32(static_cast<int32_t>(v.size())); s += v; return *this; }
    Bytes& zeros(int n) { for (int i = 0; i < n; ++i) i32(0); return *this; }
};

template <class Record>
std::string Stored(Record& record) {
    CArchive archive(true);
    record.Serialize(archive);
    const auto& b = archive.GetBuffer();
    return std::string(b.begin(), b.end());
}

template <class Record>
void LoadFrom(Record& record, const std::string& bytes) {
    CArchive archive(true);
    archive.ReadWrite(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())), static_cast<uint32_t>(bytes.size()));
    archive.SetStoring(false);
    record.Serialize(archive);
}

TEST(GameDataRecords, PictureRecordLayoutWithDefaults) {
    TalkCgImageManagerData::GraphicsData picture;
    picture.valid = true;
    picture.id = 100;
    picture.fileName = "bg01.bmp";
    picture.color = 0xFF00FF00u;
    picture.position = {12, -34};
    picture.particleInfo.textures[4] = "p.bmp";
    picture.particleInfo.emitterY = 2.5f;
    picture.motionText = "m";
    picture.slashValues[2] = 9;
    Bytes b;
    b.zeros(10).u8(1).u8(0).i32(100).i32(0).str("bg01.bmp");
    b.i32(0).i32(0).u8(0);                         // animation values
    b.i32(0).i32(static_cast<int32_t>(0xFF00FF00u));  // param, colour
    b.zeros(2).zeros(3).zeros(2).i32(0);           // size, text values, reserved pair, aura
    b.f32(0).f32(0).i32(0);                        // scroll speeds, particle value
    b.str("").str("").str("").str("").str("p.bmp").f32(0).f32(0).zeros(3).f32(0).f32(2.5f);
    for (int i = 0; i < 16; ++i) b.f32(i % 5 == 0 ? 1.0f : 0.0f);  // identity
    b.zeros(9).zeros(2).i32(12).i32(-34);          // weather, weather pair, position
    b.i32(0).zeros(2).f32(1).f32(1).zeros(2);      // rotation, centre, scale, scale centre
    b.i32(256).u8(0).i32(0);                       // alpha never set, blur
    b.zeros(4).u8(0).zeros(3);                     // show/hide effects, wave
    b.u8(0).u8(0).i32(0).str("m");                 // motion
    b.zeros(2).i32(256).i32(0).f32(1).f32(1).zeros(2).i32(0).zeros(2);  // end values
    b.i32(0).i32(0).i32(9);
    EXPECT_EQ(Stored(picture), b.s);

    TalkCgImageManagerData::GraphicsData back;
    back.alpha = 3;
    LoadFrom(back, b.s);
    EXPECT_EQ(Stored(back), b.s);
}

TEST(GameDataRecords, SmallRecordLayouts) {
    TalkSoundManagerData::SOUND_DATA sound;
    sound.playing = true;
    sound.fileName = "bgm01.ogg";
    sound.volume = 80;
    sound.pan = -100;
    sound.position = 12.25;
    EXPECT_EQ(Stored(sound), Bytes().u8(1).str("bgm01.ogg").i32(80).i32(-100).f64(12.25).s);

    MSG_INFO message;
    message.voiceType = 3;
    message.name = "N";
    message.text = "T";
    message.voiceFile = "v.ogg";
    message.param[1] = 7;
    EXPECT_EQ(Stored(message), Bytes().i32(3).str("N").str("T").str("v.ogg").i32(0).i32(7).s);

    TalkSelectionManagerData choices;
    choices.shown = true;
    choices.count = 2;
    choices.texts[0] = "yes";
    choices.texts[1] = "no";
    Bytes c;
    c.u8(1).i32(2).str("yes").str("no");
    for (int i = 2; i < 20; ++i) c.str("");
    EXPECT_EQ(Stored(choices), c.s);

    // Ninety sound records, no count.
    TalkSoundManagerData sounds;
    EXPECT_EQ(Stored(sounds).size(), 90u * (1 + 4 + 4 + 4 + 8));
}

TEST(GameDataRecords, SkipModeComesBeforeSlashWait) {
    TalkManagerData data;
    data.skipMode = true;
    data.slashWait = false;
    data.serial = 0xFFFFFFFEu;
    data.values[2] = 1;
    const std::string bytes = Stored(data);
    const size_t tail = bytes.size() - 800;
    EXPECT_EQ(bytes[tail - 2], 1);
    EXPECT_EQ(bytes[tail - 1], 0);
    EXPECT_EQ(os::le::Read32(bytes.data() + tail + 8), 1u);
    EXPECT_EQ(os::le::Read32(bytes.data() + tail - 2 - 4 - 4 - 4), 0xFFFFFFFEu);  // serial
    TalkManagerData back;
    LoadFrom(back, bytes);
    EXPECT_TRUE(back.skipMode);
    EXPECT_FALSE(back.slashWait);
    EXPECT_EQ(Stored(back), bytes);
}

TEST(GameDataRecords, ListsRefuseCountsTheStreamCannotHold) {
    gloam::testing::LogCapture logs;
    TalkMessageManagerData messages;
    MSG_INFO one;
    one.text = "old";
    messages.backlog = {one, one};
    const std::string good = Stored(messages);
    // The backlog count follows two flags, the current message (an int32,
    // three empty strings, two int32) and seven int32.
    const size_t countAt = 2 + (4 + 3 * 4 + 2 * 4) + 7 * 4;
    ASSERT_EQ(os::le::Read32(good.data() + countAt), 2u);
    for (uint32_t lie : {0x7FFFFFFFu, 0xFFFFFFFFu, 3u}) {
        std::string bad = good;
        os::le::Write32(bad.data() + countAt, lie);
        TalkMessageManagerData back;
        back.backlog = {one};
        LoadFrom(back, bad);
        EXPECT_TRUE(back.backlog.empty()) << lie;
        EXPECT_EQ(logs.Take().size(), 1u) << lie;
    }
    TalkMessageManagerData back;
    LoadFrom(back, good);
    ASSERT_EQ(back.backlog.size(), 2u);
    EXPECT_EQ(back.backlog[1].text, "old");
}

TEST(GameData, SaveStampsStatusAndTimeAndLoadsBack) {
    TempDir dir;
    const std::string path = dir.EnginePath() + "\\save\\sub\\save001.sav";
    auto game = std::make_unique<CGameData>();
    game->comment = "comment";
    game->SetLocalSenarioString(999, "s");
    game->SetLocalSystemString(9999, "t");
    game->SetLocalSystemData(6, 4);
    game->SetLocalSenarioData(9999, -1);
    game->GetTalkData()->scriptName = "scr\\S0010.txt";
    TalkCgImageManagerData::GraphicsData picture;
    picture.id = 200;
    game->GetTalkData()->pictures.pictures.push_back(picture);
    game->GetTalkData()->messages.backlog.resize(3);
    game->PushScene(0, "scene\\a.txt", "main");
    game->PushScene(-2, "", "");
    ASSERT_TRUE(game->Save(path));
    EXPECT_TRUE(game->status);
    EXPECT_GE(game->GetLocalSystemData(0), 2000);
    EXPECT_GE(game->GetLocalSystemData(1), 1);

    auto loaded = std::make_unique<CGameData>();
    loaded->SetLocalSenarioData(0, 5);
    ASSERT_TRUE(loaded->Load(path));
    EXPECT_TRUE(loaded->status);
    EXPECT_EQ(loaded->comment, "comment");
    EXPECT_EQ(loaded->GetLocalSenarioString(999), "s");
    EXPECT_EQ(loaded->GetLocalSystemString(9999), "t");
    for (int i = 0; i <= 6; ++i) EXPECT_EQ(loaded->GetLocalSystemData(i), game->GetLocalSystemData(i)) << i;
    EXPECT_EQ(loaded->GetLocalSenarioData(9999), -1);
    EXPECT_EQ(loaded->GetLocalSenarioData(0), 0);
    EXPECT_EQ(loaded->GetTalkData()->scriptName, "scr\\S0010.txt");
    ASSERT_EQ(loaded->GetTalkData()->pictures.pictures.size(), 1u);
    EXPECT_EQ(loaded->GetTalkData()->pictures.pictures[0].id, 200);
    EXPECT_EQ(loaded->GetTalkData()->messages.backlog.size(), 3u);
    ASSERT_EQ(loaded->GetSceneStack().size(), 2u);
    EXPECT_EQ(loaded->GetSceneStackTop()->kind, -2);
    EXPECT_EQ(loaded->GetSceneStack()[0].label, "main");

    // The whole stream equals what was saved.
    CArchive a(true), b(true);
    game->Serialize(a);
    loaded->Serialize(b);
    EXPECT_EQ(a.GetBuffer(), b.GetBuffer());

    // A missing or damaged file clears the record.
    EXPECT_FALSE(loaded->Load(dir.EnginePath() + "\\none.sav"));
    EXPECT_FALSE(loaded->status);
    EXPECT_EQ(loaded->GetLocalSenarioString(999), "");
    EXPECT_EQ(loaded->GetSceneStackTop(), nullptr);
    EXPECT_TRUE(loaded->GetTalkData()->pictures.pictures.empty());

    // A save that cannot be written answers false with one log line.
    gloam::testing::LogCapture logs;
    dir.Write("plain", "x");
    EXPECT_FALSE(game->Save(dir.EnginePath() + "\\plain\\save002.sav"));
    EXPECT_EQ(logs.Take().size(), 1u);
}

TEST(GameData, TruncatedStreamReadsZeros) {
    auto game = std::make_unique<CGameData>();
    game->comment = "c";
    game->SetLocalSystemData(0, 1);
    game->SetLocalSenarioData(0, 2);
    CArchive full(true);
    game->Serialize(full);
    // Keep everything up to V[0]: status, comment, S and T, then V[0] only.
    const size_t keep = 1 + 5 + 4 * 1000 + 4 * 10000 + 4;
    std::string cut(full.GetBuffer().begin(), full.GetBuffer().begin() + static_cast<std::ptrdiff_t>(keep));
    auto back = std::make_unique<CGameData>();
    back->SetLocalSenarioData(0, 9);
    back->PushScene(1, "", "");
    LoadFrom(*back, cut);
    EXPECT_EQ(back->comment, "c");
    EXPECT_EQ(back->GetLocalSystemData(0), 1);
    EXPECT_EQ(back->GetLocalSenarioData(0), 0);
    EXPECT_EQ(back->GetSceneStackTop(), nullptr);
    EXPECT_EQ(back->GetTalkData()->messages.backlogCapacity, 0);  // read as zero, not the default
}

TEST(GameData, SceneStackAndCopy) {
    auto game = std::make_unique<CGameData>();
    EXPECT_EQ(game->GetSceneStackTop(), nullptr);
    game->PopScene();  // nothing to pop
    game->JumpScene(3, "", "");  // on an empty stack: a push
    game->PushScene(0, "a.txt", "f");
    game->JumpScene(1, "", "");
    ASSERT_EQ(game->GetSceneStack().size(), 2u);
    EXPECT_EQ(game->GetSceneStackTop()->kind, 1);
    game->PopScene();
    EXPECT_EQ(game->GetSceneStackTop()->kind, 3);

    game->SetLocalSystemData(90, 1);
    game->GetTalkData()->values[0] = 1;
    auto copy = std::make_unique<CGameData>();
    copy->CopyFrom(*game);
    EXPECT_EQ(copy->GetLocalSystemData(90), 1);
    EXPECT_EQ(copy->GetTalkData()->values[0], 1);
    EXPECT_NE(copy->GetTalkData(), game->GetTalkData());
    EXPECT_EQ(copy->GetSceneStack().size(), 1u);

    game->Clear();
    EXPECT_EQ(game->GetTalkData()->messages.backlogCapacity, 60);
    EXPECT_EQ(game->GetTalkData()->values[0], 0);
    EXPECT_TRUE(game->GetSceneStack().empty());
}

TEST(GameData, AStreamThatEndsEarlyFailsTheLoadAndKeepsTheGame) {
    // Whole packed blobs whose streams end early (empty, or cut inside the
    // flags): the load fails with one line and the game stays as it was.
    TempDir dir;
    gloam::testing::LogCapture logs;
    auto whole = std::make_unique<CGameData>();
    whole->SetLocalSenarioData(0, 5);
    CArchive full(true);
    whole->Serialize(full);
    const std::string cut(full.GetBuffer().begin(), full.GetBuffer().begin() + 30000);
    for (const std::string& stream : {std::string(), cut}) {
        SCOPED_TRACE(stream.size());
        dir.Write("save001.sav", pak_bytes::Blob(stream));
        auto game = std::make_unique<CGameData>();
        game->comment = "old";
        game->SetLocalSenarioString(0, "old");
        game->SetLocalSenarioData(0, 9);
        game->PushScene(1, "", "");
        EXPECT_FALSE(game->Load(dir.EnginePath() + "\\save001.sav"));
        EXPECT_EQ(game->comment, "old");
        EXPECT_EQ(game->GetLocalSenarioString(0), "old");
        EXPECT_EQ(game->GetLocalSenarioData(0), 9);
        ASSERT_NE(game->GetSceneStackTop(), nullptr);
        EXPECT_EQ(game->GetSceneStackTop()->kind, 1);
        EXPECT_EQ(logs.Take().size(), 1u);  // the stream ended early
    }

    // A whole stream loads without a word.
    auto game = std::make_unique<CGameData>();
    ASSERT_TRUE(whole->Save(dir.EnginePath() + "\\save002.sav"));
    ASSERT_TRUE(game->Load(dir.EnginePath() + "\\save002.sav"));
    EXPECT_EQ(game->GetLocalSenarioData(0), 5);
    EXPECT_TRUE(logs.Take().empty());
}

TEST(GameData, ALoadShowsNothingOfTheLoadsBeforeIt) {
    // Every load reads into one record kept for the thread: a file read after
    // a fuller one, or after one that failed part way, gives its own record
    // and nothing else, and the failed load keeps the game as it was.
    TempDir dir;
    gloam::testing::LogCapture logs;
    auto full = std::make_unique<CGameData>();
    full->comment = "full";
    full->SetLocalSenarioString(3, "s");
    full->SetLocalSystemString(7, "t");
    full->SetLocalSenarioData(5, 1);
    full->GetTalkData()->pictures.pictures.resize(2);
    full->GetTalkData()->messages.backlog.resize(2);
    full->GetTalkData()->sounds.sounds[1][2].fileName = "se\\a.wav";
    full->PushScene(1, "a.txt", "f");
    ASSERT_TRUE(full->Save(dir.EnginePath() + "\\full.sav"));
    auto sparse = std::make_unique<CGameData>();
    sparse->SetLocalSystemData(6, 2);
    ASSERT_TRUE(sparse->Save(dir.EnginePath() + "\\sparse.sav"));
    const std::string fullStream = Stored(*full);
    dir.Write("cut.sav", pak_bytes::Blob(fullStream.substr(0, 30000)));

    auto game = std::make_unique<CGameData>();
    ASSERT_TRUE(game->Load(dir.EnginePath() + "\\full.sav"));
    EXPECT_FALSE(game->Load(dir.EnginePath() + "\\cut.sav"));
    EXPECT_EQ(Stored(*game), fullStream);
    auto other = std::make_unique<CGameData>();
    ASSERT_TRUE(other->Load(dir.EnginePath() + "\\sparse.sav"));
    EXPECT_EQ(Stored(*other), Stored(*sparse));
    ASSERT_TRUE(game->Load(dir.EnginePath() + "\\sparse.sav"));
    EXPECT_EQ(Stored(*game), Stored(*sparse));
    EXPECT_EQ(logs.Take().size(), 1u);  // the cut stream
}

TEST(GameData, TablesAreReachedByCheckedIndexes) {
    gloam::testing::LogCapture logs;
    auto game = std::make_unique<CGameData>();
    const SlotTable<CGameData, int32_t> values[] = {
        {"V", CGameData::kValueCount, [](const CGameData& g, int i) { return g.GetLocalSystemData(i); },
         [](CGameData& g, int i, const int32_t& v) { g.SetLocalSystemData(i, v); }, -7},
        {"F", CGameData::kValueCount, [](const CGameData& g, int i) { return g.GetLocalSenarioData(i); },
         [](CGameData& g, int i, const int32_t& v) { g.SetLocalSenarioData(i, v); }, 9},
    };
    for (const auto& table : values) ExpectCheckedSlots(*game, table, logs);
    const SlotTable<CGameData, std::string> strings[] = {
        {"T", CGameData::kSystemStringCount, [](const CGameData& g, int i) { return g.GetLocalSystemString(i); },
         [](CGameData& g, int i, const std::string& v) { g.SetLocalSystemString(i, v); }, "t"},
        {"S", CGameData::kScenarioStringCount, [](const CGameData& g, int i) { return g.GetLocalSenarioString(i); },
         [](CGameData& g, int i, const std::string& v) { g.SetLocalSenarioString(i, v); }, "s"},
    };
    for (const auto& table : strings) ExpectCheckedSlots(*game, table, logs);

    // Each accessor reaches its own table: S, T, V and F stand in this order
    // after the status byte and the comment.
    game->Clear();
    game->SetLocalSenarioString(0, "s");
    game->SetLocalSystemString(0, "t");
    game->SetLocalSystemData(0, 5);
    game->SetLocalSenarioData(0, 6);
    const std::string bytes = Stored(*game);
    const size_t s = 1 + 4, t = s + 5 + 4 * 999, v = t + 5 + 4 * 9999, f = v + 4 * 10000;
    EXPECT_EQ(bytes.substr(s, 5), Bytes().str("s").s);
    EXPECT_EQ(bytes.substr(t, 5), Bytes().str("t").s);
    EXPECT_EQ(os::le::Read32(bytes.data() + v), 5u);
    EXPECT_EQ(os::le::Read32(bytes.data() + f), 6u);
}

// A save record of version v: the version in F[0] and 1000 strings of
// letters at random that the packer hardly shrinks, so that a write takes
// a while.
DuruZudo::CGameData Version(int v) {
    DuruZudo::CGameData data;
    data.SetLocalSenarioData(0, v);
    uint32_t seed = static_cast<uint32_t>(v) * 2654435761u + 1;
    for (int i = 0; i < 1000; ++i) {
        std::string noise(256, '\0');
        for (char& c : noise) c = static_cast<char>('A' + ((seed = seed * 1103515245u + 12345u) >> 16) % 26);
        data.SetLocalSenarioString(i, noise);
    }
    return data;
}

bool IsVersion(DuruZudo::CGameData& data, int v) {
    const DuruZudo::CGameData expected = Version(v);
    for (int i = 0; i < 1000; ++i) {
        if (data.GetLocalSenarioString(i) != expected.GetLocalSenarioString(i)) return false;
    }
    return data.GetLocalSenarioData(0) == v;
}

// The writer of the test below, run as a process of its own.  With a file
// size limit it dies (SIGXFSZ) in the middle of writing its one save;
// otherwise it saves new versions over the file until it is killed.
TEST(GameDataSaveWriter, SaveLoop) {
    const char* path = std::getenv("GLOAM_SAVE_LOOP");
    if (path == nullptr) GTEST_SKIP() << "run by the GameDataKillTest cases";
    if (const char* limit = std::getenv("GLOAM_SAVE_LIMIT")) {
        const DuruZudo::CGameData data = Version(1);
        signal(SIGXFSZ, SIG_DFL);
        rlimit lowered{};
        getrlimit(RLIMIT_FSIZE, &lowered);
        lowered.rlim_cur = std::strtoul(limit, nullptr, 10);
        setrlimit(RLIMIT_FSIZE, &lowered);
        DuruZudo::CGameData(data).Save(path);
        return;
    }
    for (int v = 1;; ++v) Version(v).Save(path);  // ends by the kill
}

class GameDataKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Version(0).Save(path));
    }
    // The writer with more environment; its process id.
    pid_t StartWriter(const std::string& extra) {
        std::vector<std::string> env = {"GLOAM_SAVE_LOOP=" + path};
        if (!extra.empty()) env.push_back(extra);
        return gloam::testing::SpawnSelf("GameDataSaveWriter.SaveLoop", env);
    }
    // The save on the disk loads whole; its version.
    int CheckSave(const std::string& what) {
        DuruZudo::CGameData back;
        EXPECT_TRUE(back.Load(path)) << what;
        const int v = back.GetLocalSenarioData(0);
        EXPECT_TRUE(IsVersion(back, v)) << what << " version " << v;
        return v;
    }

    TempDir dir;
    std::string path = dir.EnginePath() + "\\save001.sav";
};

// A program that dies while it writes a save leaves the save it had, whole:
// at the first byte, inside the packed data, near its end.
TEST_F(GameDataKillTest, DyingMidWriteLeavesTheOldSave) {
    for (const char* limit : {"0", "4096", "100000"}) {
        const pid_t pid = StartWriter(std::string("GLOAM_SAVE_LIMIT=") + limit);
        ASSERT_GT(pid, 0);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << limit;
        EXPECT_EQ(CheckSave(limit), 0);
    }
}

// Killed at any moment while it saves one version after another, it leaves
// one of them whole.
TEST_F(GameDataKillTest, KilledWhileSavingLeavesAWholeSave) {
    int lastSeen = 0;
    for (int round = 0; round < 3; ++round) {
        const pid_t pid = StartWriter("");
        ASSERT_GT(pid, 0);
        // Once the writer has replaced the save, it is killed a little later
        // each round: somewhere in its next saves.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (DuruZudo::CGameData seen; std::chrono::steady_clock::now() < deadline;) {
            if (seen.Load(path) && seen.GetLocalSenarioData(0) > lastSeen) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + 11 * round));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        lastSeen = std::max(lastSeen, CheckSave("round " + std::to_string(round)));
    }
    EXPECT_GT(lastSeen, 0);  // the writer did replace the save
}

}  // namespace
