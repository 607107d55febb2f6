// The script game frame: what it reads from "cfg\init.ini", its scene moves
// and the 24 frame functions called from a running scene script.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>
#include <sstream>
#include <optional>
#include <string>

#include "engine/scriptframe/ExecuteScriptScene.h"
#include "engine/scriptframe/GameFrameWithScript.h"
#include "engine/scriptframe/GameScript_MessageBoxTask.h"
#include "tests/engine/scriptframe/ScriptFrameFixture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace gloam::testing {
namespace {

using DuruZudo::CGameFrameWithScript;

// A test writes its files under the temporary directory first and calls Make() after, because the
// frame reads "cfg\init.ini" while it is being constructed. SetUp therefore leaves the frame null,
// and a test that touches it before Make() would use a null pointer.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The files are named by relative paths such as "cfg\init.ini", so the temporary directory
        // has to be the current one before a frame exists.
        here.emplace(dir.Path());
        data.emplace("XDG_DATA_HOME", dir.Path() + "/user");
    }
    // The frame goes first, while its directory and XDG_DATA_HOME are still in place. The old
    // current directory comes back last, before the temporary one is removed with the fixture's
    // members.
    void TearDown() override {
        frame.reset();
        data.reset();
        here.reset();
    }
    void Make() { frame = std::make_unique<CGameFrameWithScript>(); }
    // The scene script running now, or null.
    DuruZudo::CExecuteScriptScene* Scene() {
        auto* control = frame->GetSceneTaskControl();
        // Before the first Update the control can be empty, and scene id 0 is the one that stands
        // for script scenes. Both are checked before task 0 is taken as the executor.
        if (control->IsEmpty() || control->GetSceneId() != 0) return nullptr;
        return dynamic_cast<DuruZudo::CExecuteScriptScene*>(control->GetTaskControl()->GetTask(0));
    }

    // Declared first and so destroyed last: the members below it depend on this directory.
    TempDir dir;
    std::optional<ScopedCurrentDirectory> here;
    std::optional<ScopedEnv> data;
    std::unique_ptr<CGameFrameWithScript> frame;
};

TEST_F(FrameTest, WithoutInitFileEveryMemberHasItsDefault) {
    Make();
    EXPECT_EQ(frame->GetThumbnailSize().cx, 100);
    EXPECT_EQ(frame->GetThumbnailSize().cy, 75);
    ASSERT_NE(frame->GetSceneTaskControl(), nullptr);
    ASSERT_NE(frame->GetTaskFactory(), nullptr);
    EXPECT_EQ(frame->GetStartScriptFile(), "scene\\main.txt");
    EXPECT_EQ(frame->GetStartScriptFunction(), "main");
    EXPECT_EQ(frame->GetEntryScriptFile(), "");
    // It runs: the start script is a (missing, so empty) script scene.
    frame->Start();
    frame->Update();
    EXPECT_NE(Scene(), nullptr);
}

// The repeated keys show the rule with numbers: the width is given as 160 and again as 80 after
// the picture list, and 80 stays. The height is given once and keeps its 120.
TEST_F(FrameTest, InitKeysTheLastLineWinsAndThePhaseTableHoldsTwoHundred) {
    std::string ini =
        "EntryPointScriptFilename pg\\first.txt\nEntryPointScriptFilename pg\\entry.txt\n"
        "TitleSceneScriptFilename pg\\title.txt\nSaveSmallImageSizeW 160\nSaveSmallImageSizeH 120\n"
        "PhaseWinPosX 3\nPhaseWinPosY 432\n#PhaseWinFilename\n";
    // The 205 names overfill the table of 200 by five. f200 to f204 are dropped, yet the reader
    // still goes on to "##", or the width line after the list would not take effect.
    for (int i = 0; i < 205; ++i) ini += "obj\\f" + std::to_string(i) + ".bmp\n";
    ini += "##\nSaveSmallImageSizeW 80\n";
    dir.Write("cfg/init.ini", ini);
    Make();
    EXPECT_EQ(frame->GetEntryScriptFile(), "pg\\entry.txt");
    EXPECT_EQ(frame->GetEntryScriptFunction(), "scene");
    EXPECT_EQ(frame->GetTitleScriptFile(), "pg\\title.txt");
    EXPECT_EQ(frame->GetThumbnailSize().cx, 80);
    EXPECT_EQ(frame->GetThumbnailSize().cy, 120);
    EXPECT_EQ(frame->GetPhaseWindowPos().x, 3);
    EXPECT_EQ(frame->GetPhaseWindowPos().y, 432);
    EXPECT_EQ(frame->GetPhaseWindowCount(), 200);
    EXPECT_EQ(frame->GetPhaseWindowPicture(0), "obj\\f0.bmp");
    EXPECT_EQ(frame->GetPhaseWindowPicture(199), "obj\\f199.bmp");
    for (int phase : {200, 201, -1, 100000}) EXPECT_EQ(frame->GetPhaseWindowPicture(phase), "") << phase;
    frame->GetGameData()->SetLocalSystemData(6, 1);
    EXPECT_EQ(frame->GetCurrentPhaseWindowPicture(), "obj\\f1.bmp");
}

// The frame's own files are read as far as a line can go: a script name or
// picture name of a megabyte is cut after 4096 bytes, and each file tells it
// in one log line.
TEST_F(FrameTest, LinesLongerThanAnyAreCutInTheFramesOwnFiles) {
    // The capture has to exist before Make(), since the lines cut from "cfg\init.ini" are told
    // while the frame is constructed.
    LogCapture logs;
    const std::string huge(1 << 20, 'a');
    dir.Write("cfg/init.ini", "EntryPointScriptFilename " + huge + "\n#PhaseWinFilename\n" + huge + "\n##\n");
    dir.Write("cfg/MessageBox.ini", "#msgbox_exit\n" + huge + ".bmp\n20 20\n1 1\n0 0\n" + huge + "\n##\n");
    Make();
    // The cut counts the whole line, key included. "EntryPointScriptFilename" is 24 bytes and the
    // space one more, so 4096 - 25 = 4071 bytes of the name remain.
    EXPECT_EQ(frame->GetEntryScriptFile(), std::string(4096 - 25, 'a'));
    // Within the picture list a line holds nothing but the name, so all 4096 bytes belong to it.
    EXPECT_EQ(frame->GetPhaseWindowPicture(0), std::string(4096, 'a'));
    DuruZudo::CTexturePool pool;
    DuruZudo::CGameScript_MessageBoxTask box(&pool, 800, 600);
    // The cut falls long before the ".bmp" at the end of the line, so the kept name has no
    // extension.
    EXPECT_EQ(box.GetLayout(0).image, std::string(4096, 'a'));
    EXPECT_EQ(box.GetLayout(0).buttons[0].image, std::string(4096, 'a'));
    int told = 0;
    for (const std::string& line : logs.Lines()) {
        // Each comparison adds 1 when it matches. Two long lines were written to each file, and
        // they are told together as one count per file, which makes 2 in all.
        told += line == "cfg\\init.ini: left out 2 lines cut to 4096 bytes";
        told += line == "cfg\\MessageBox.ini: left out 2 lines cut to 4096 bytes";
    }
    EXPECT_EQ(told, 2);
}

TEST_F(FrameTest, AFailedLoadKeepsTheRunningGame) {
    Make();
    frame->GetGameData()->SetLocalSenarioData(10, 5);
    // The jump puts "a.txt" on the game data's scene stack at once, without an Update, so the
    // failed load has both a value and a scene to leave alone.
    frame->_JumpScriptScene("a.txt", "scene", 0, 0);
    EXPECT_FALSE(frame->LoadGame("missing.sav"));
    EXPECT_EQ(frame->GetGameData()->GetLocalSenarioData(10), 5);
    ASSERT_NE(frame->GetGameData()->GetSceneStackTop(), nullptr);
    EXPECT_EQ(frame->GetGameData()->GetSceneStackTop()->name, "a.txt");
    // A saved game replaces it.
    ASSERT_TRUE(frame->SaveGame(dir.EnginePath() + "\\s.sav"));
    // Changed after the save, so the 5 read at the end can only have come from the file.
    frame->GetGameData()->SetLocalSenarioData(10, 9);
    EXPECT_TRUE(frame->LoadGame(dir.EnginePath() + "\\s.sav"));
    EXPECT_EQ(frame->GetGameData()->GetLocalSenarioData(10), 5);
}

TEST_F(FrameTest, ClearAndJumpScenesJumpOnFrameSeventyOnce) {
    dir.Write("cfg/init.ini", "TitleSceneScriptFilename title.txt\n");
    Make();
    frame->_JumpSceneKind(DuruZudo::kSceneClearJumpTitle, 0, 0);
    // Set after the jump, so the 0 found later is the work of the updates and not of the jump
    // call.
    frame->GetGameData()->SetLocalSenarioData(1, 3);
    // The scene counts Updates: after 69 nothing has changed, the 70th clears the scenario values
    // and requests the move, and the 71st puts the title script in its place. The reset is thus
    // visible one frame before the new scene.
    for (int i = 0; i < 69; ++i) frame->Update();
    EXPECT_EQ(frame->GetSceneTaskControl()->GetSceneId(), DuruZudo::kSceneClearJumpTitle);
    EXPECT_EQ(frame->GetGameData()->GetLocalSenarioData(1), 3);
    frame->Update();  // frame 70: the jump is requested
    EXPECT_EQ(frame->GetGameData()->GetLocalSenarioData(1), 0);
    frame->Update();
    EXPECT_EQ(frame->GetSceneTaskControl()->GetSceneId(), 0);
    EXPECT_EQ(frame->GetSceneScriptFile(), "title.txt");
    ASSERT_NE(Scene(), nullptr);
    EXPECT_EQ(Scene()->GetScriptFunction(), "scene");
    // The jump replaces the entry of the clear scene; a call would have left two.
    EXPECT_EQ(frame->GetGameData()->GetSceneStack().size(), 1u);
}

// The effects volume A[9] is a setting a script may write anything into; the
// system sounds play at either end of its field.
TEST_F(FrameTest, SystemSoundsAtTheEndsOfTheEffectsVolume) {
    Make();
    // Any arithmetic on the volume has to cope with both ends of int, because the stored setting
    // is not clamped: it is read back unchanged after the three sounds.
    for (int volume : {INT_MAX, INT_MIN}) {
        frame->GetConfigData()->SetConfigData(9, volume);
        frame->PlayCursorSound();
        frame->PlayDecideSound();
        frame->PlayCancelSound();
        EXPECT_EQ(frame->GetConfigData()->GetConfigData(9), volume) << "the setting stays as written";
    }
}

TEST_F(FrameTest, SceneIdsOutsideTheKindsMakeNoExecutor) {
    Make();
    // Ids from 0 up are the frame's own kinds and negative ones are user scenes. An id that yields
    // no executor also leaves nothing behind in the factory, hence the count of 0.
    EXPECT_EQ(frame->GetTaskFactory()->CreateTask(13), nullptr);
    EXPECT_EQ(frame->GetTaskFactory()->CreateTask(-2), nullptr);  // no user factory
    EXPECT_EQ(frame->GetTaskFactory()->GetCount(), 0u);
}

// ---- the frame functions, from a running script ----

struct FrameRow {
    // Names separated by spaces. They label a failing row and are also what the coverage test at
    // the end collects, so each function a row exercises is listed here.
    const char* functions;
    const char* body;
    // How many times the body calls Check. A script that stops halfway reports no failed check,
    // and only this number gives it away.
    int checks;
    // Looks at the frame from C++ after the body has run, for results the script cannot read
    // itself, and may run further Updates.
    std::function<void(CGameFrameWithScript&)> after = nullptr;
};

using Stack = std::vector<std::pair<int, std::string>>;

// Lists the game data's stack from the bottom up as kind and name. Script scenes are kind 0 and
// carry their file name; the other kinds have an empty name.
Stack StackOf(CGameFrameWithScript& f) {
    Stack s;
    for (const auto& e : f.GetGameData()->GetSceneStack()) s.push_back({e.kind, e.name});
    return s;
}

// Each body starts with "main.txt" as the one scene on the stack, so a jump replaces that entry
// and a call adds one above it. User scene n is stored as kind -n: 3 becomes -3. INT_MIN has no
// positive counterpart in int and becomes INT_MAX. An argument of the wrong type reads as 0 or an
// empty text, which is why CallUserScene("6") adds kind 0.
const FrameRow kFrameRows[] = {
    {"SetGlobalData GetGlobalData", R"sq(
      SetGlobalData(5, 7); Check(GetGlobalData(5) == 7, "set");
      SetGlobalData(10000, 1); SetGlobalData(-1, 1);
      Check(GetGlobalData(10000) == 0 && GetGlobalData(-1) == 0 && GetGlobalData(9999) == 0, "outside the table");
      SetGlobalData("5", 9); Check(GetGlobalData(0) == 9, "a string index reads 0");)sq", 3,
     [](CGameFrameWithScript& f) { EXPECT_EQ(f.GetConfigData()->GetGlobalData(5), 7); }},
    {"SetGlobalString GetGlobalString", R"sq(
      SetGlobalString(3, "abc"); Check(GetGlobalString(3) == "abc", "set");
      SetGlobalString(1000, "x"); Check(GetGlobalString(1000) == "" && GetGlobalString(-5) == "", "outside");
      SetGlobalString(3, 12); Check(GetGlobalString(3) == "", "a number stores an empty text");)sq", 3},
    {"SetConfigData GetConfigData", R"sq(
      SetConfigData(20, 4); Check(GetConfigData(20) == 4, "set");
      SetConfigData(1000, 4); Check(GetConfigData(1000) == 0 && GetConfigData(-1) == 0, "outside");
      SetConfigData(20, 4.5); Check(GetConfigData(20) == 0, "a float value reads 0");)sq", 3},
    {"SetConfigData GetConfigData", R"sq(
      local max = 2147483647, min = -max - 1;
      SetConfigData(8, max); SetConfigData(9, min); SetConfigData(10, max);
      Check(GetConfigData(8) == max && GetConfigData(9) == min, "the volumes at the ends of their field");)sq", 1,
     // The scene script's sound categories take the volumes times 10.
     [](CGameFrameWithScript& f) { f.GetConfigData()->NotifyUpdate(); }},
    {"SetLocalSystemData GetLocalSystemData", R"sq(
      SetLocalSystemData(6, 1); Check(GetLocalSystemData(6) == 1, "set");
      SetLocalSystemData(10000, 1); Check(GetLocalSystemData(10000) == 0 && GetLocalSystemData(-1) == 0, "outside");
      SetLocalSystemData(6, "1"); Check(GetLocalSystemData(6) == 0, "a string reads 0");)sq", 3},
    {"SetLocalSenarioData GetLocalSenarioData", R"sq(
      SetLocalSenarioData(9999, 8); Check(GetLocalSenarioData(9999) == 8, "set");
      SetLocalSenarioData(10000, 1); Check(GetLocalSenarioData(10000) == 0 && GetLocalSenarioData(-3) == 0, "outside");
      SetLocalSenarioData(null, 2); Check(GetLocalSenarioData(0) == 2, "null reads 0");)sq", 3},
    {"SetLocalSystemString GetLocalSystemString", R"sq(
      SetLocalSystemString(9999, "t"); Check(GetLocalSystemString(9999) == "t", "set");
      SetLocalSystemString(10000, "t"); Check(GetLocalSystemString(10000) == "", "outside");
      SetLocalSystemString(9999, true); Check(GetLocalSystemString(9999) == "", "a bool stores an empty text");)sq", 3},
    {"SetLocalSenarioString GetLocalSenarioString", R"sq(
      SetLocalSenarioString(999, "s"); Check(GetLocalSenarioString(999) == "s", "set");
      SetLocalSenarioString(1000, "s"); Check(GetLocalSenarioString(1000) == "" && GetLocalSenarioString(-1) == "", "outside");
      SetLocalSenarioString(999, 1.0); Check(GetLocalSenarioString(999) == "", "a float stores an empty text");)sq", 3},
    {"IsTransition JumpScene", R"sq(
      Check(!IsTransition(), "none running");
      JumpScene("b.txt", "Trans_Fade", 10);
      Check(IsTransition(), "a move requests one");)sq", 2,
     [](CGameFrameWithScript& f) {
         // The stack changes during the call itself; "main.txt" is already gone before the next
         // Update.
         EXPECT_EQ(StackOf(f), (Stack{{0, "b.txt"}}));
         // JumpScene takes no function name, so the script is entered at "scene".
         EXPECT_EQ(f.GetSceneScriptFunction(), "scene");
         f.Update();
         EXPECT_EQ(f.GetSceneTaskControl()->GetSceneId(), 0);
     }},
    {"JumpScene", R"sq(
      JumpScene("Config", "Trans_Fade", 20);)sq", 0,
     [](CGameFrameWithScript& f) {
         // "Config" is taken as the name of a built-in scene, kind 3, and not as a script file, so
         // the entry's name is empty.
         EXPECT_EQ(StackOf(f), (Stack{{3, ""}}));
         EXPECT_EQ(f.GetCaptureCount(), 1);
     }},
    {"JumpScene", R"sq(
      JumpScene("config", "Trans_Fade", 20);
      JumpScene(5, 1, "2");)sq", 0,
     [](CGameFrameWithScript& f) { EXPECT_EQ(StackOf(f), (Stack{{0, ""}})); }},
    {"CallScene ReturnScene", R"sq(
      CallScene("b.txt", "Trans_Fade", 30);
      ReturnScene("Trans_Fade", 30);
      CallScene("Save", "Trans_Fade", 20);)sq", 0,
     [](CGameFrameWithScript& f) {
         // All three moves run within one Update, each working on the stack the one before left:
         // "b.txt" is pushed, the return pops it, and the save scene, kind 7, is pushed on
         // "main.txt".
         EXPECT_EQ(StackOf(f), (Stack{{0, "main.txt"}, {7, ""}}));
         // The return has restored the caller's script file, and the save scene above it does not
         // change it.
         EXPECT_EQ(f.GetSceneScriptFile(), "main.txt");
         EXPECT_EQ(f.GetCaptureCount(), 1);
     }},
    {"CallFastScene", R"sq(
      CallFastScene("b.txt", "Trans_None", 0);)sq", 0,
     [](CGameFrameWithScript& f) {
         EXPECT_EQ(StackOf(f), (Stack{{0, "main.txt"}, {0, "b.txt"}}));
         f.Update();
         // Two stacks are compared here. The game data lists both scenes, while the control's
         // stack holds just the one beneath the running scene, kept asleep so that it can go on
         // later.
         EXPECT_EQ(f.GetSceneTaskControl()->GetSceneStack().size(), 1u);
         EXPECT_TRUE(f.GetSceneTaskControl()->GetSceneStack().front().asleep);
     }},
    {"JumpUserScene CallUserScene CallFastUserScene", R"sq(
      JumpUserScene(3, "Trans_Fade", 10);
      CallUserScene(4, "Trans_Fade", 10);
      CallFastUserScene(5, "Trans_Fade", 10);
      CallUserScene("6", "Trans_Fade", 10);)sq", 0,
     [](CGameFrameWithScript& f) { EXPECT_EQ(StackOf(f), (Stack{{-3, ""}, {-4, ""}, {-5, ""}, {0, ""}})); }},
    {"JumpUserScene CallUserScene", R"sq(
      local max = 2147483647, min = -max - 1;
      JumpUserScene(min, "Trans_Fade", 10);
      CallUserScene(max, "Trans_Fade", 10);)sq", 0,
     [](CGameFrameWithScript& f) { EXPECT_EQ(StackOf(f), (Stack{{INT_MAX, ""}, {-INT_MAX, ""}})); }},
    {"CallTalkScene CallFastTalkScene", R"sq(
      CallTalkScene("scr\\S0010.txt", false, "Trans_Fade", 30);
      CallFastTalkScene("scr\\S0020.txt", true, "Trans_Fade", 30);
      CallTalkScene("scr\\S0030.txt", 1, "Trans_Fade", 30);)sq", 0,
     [](CGameFrameWithScript& f) { EXPECT_EQ(StackOf(f), (Stack{{0, "main.txt"}, {1, ""}, {2, ""}, {1, ""}})); }},
};

// Takes the directory and frame from FrameTest and one table row as its parameter, so each row
// runs on a fresh frame.
class FrameFunctions : public FrameTest, public ::testing::WithParamInterface<FrameRow> {};

// Check can only be registered on the scene's own script machine, which does not exist until the
// scene is made. The script therefore suspends in a loop until the name appears, and the row's
// body runs on the following Update.
TEST_P(FrameFunctions, FromAScript) {
    const FrameRow& row = GetParam();
    // The scene waits for the test's Check native.
    dir.Write("main.txt", std::string("function main() { while (!(\"Check\" in getroottable())) Suspend();") +
                              row.body + "\n}\n");
    Make();
    frame->SetStartScript("main.txt", "main");
    frame->Start();
    // The scene is made, then initialized (its script runs up to Suspend).
    auto suspended = [&] { return Scene() != nullptr && Scene()->GetScript()->GetSquirrel()->IsSuspended(); };
    // The condition is tested before each Update, so updating stops at the first suspension and
    // the body cannot start early. The limit of five ends a row whose script never gets there.
    for (int i = 0; i < 5 && !suspended(); ++i) frame->Update();
    ASSERT_TRUE(suspended()) << row.functions << (Scene() ? Scene()->GetScriptFile() + "/" + Scene()->GetScriptFunction() : std::string("no scene"));
    // The script calls into this object, so it has to outlive the Updates below, including those
    // made by the row's after function.
    CheckRecorder recorder;
    Scene()->GetScript()->GetSquirrel()->RegisterFunction<CheckRecorder>("Check", &CheckRecorder::Check, &recorder);
    // One Update resumes the script, finds Check in the root table, leaves the loop and runs the
    // whole body.
    frame->Update();
    EXPECT_EQ(recorder.checks, row.checks) << row.functions;
    EXPECT_TRUE(recorder.failures.empty()) << row.functions << ": " << ::testing::PrintToString(recorder.failures);
    if (row.after) row.after(*frame);
}

INSTANTIATE_TEST_SUITE_P(Rows, FrameFunctions, ::testing::ValuesIn(kFrameRows));

// The set merges functions named in several rows, such as SetConfigData, so the distinct names are
// what is counted. A function added to the frame raises the constant, and this fails until a row
// names it.
TEST(FrameFunctionRows, CoverEveryFrameFunction) {
    std::set<std::string> names;
    for (const FrameRow& row : kFrameRows) {
        std::istringstream words(row.functions);
        for (std::string w; words >> w;) names.insert(w);
    }
    EXPECT_EQ(names.size(), size_t(CGameFrameWithScript::kFrameFunctionCount));
}

}  // namespace
}  // namespace gloam::testing
