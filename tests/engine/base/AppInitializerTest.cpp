#include "engine/base/AppInitializer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/Callback.h"
#include "engine/base/InitializerRegistry.h"
#include "engine/base/ProgramResources.h"
#include "engine/base/Utility.h"
#include "platform/window/WinUser.h"
#include "engine/pixel/MulTable.h"
#include "platform/os/CommandLine.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace TovoGameSDK4th::Base;
using AppFrame::CAppInitializer;
using AppFrame::CInitializerScript;

namespace {

struct SplitCase {
    const char* line;
    std::vector<std::string> words;
};

TEST(SplitCommandLine, Table) {
    const SplitCase cases[] = {
        {"", {}},
        {"game.exe", {"game.exe"}},
        {"\"C:\\Program Files\\game.exe\" SCRIPT_TOOL_EXECUTE",
         {"C:\\Program Files\\game.exe", "SCRIPT_TOOL_EXECUTE"}},
        {"a  b", {"a", "", "b"}},          // two blanks: an empty word
        {"a b ", {"a", "b"}},              // a trailing blank adds nothing
        {"\"open word", {"\"open word"}},  // no closing quote: keeps its quote
        {"\"ab\"cd ef", {"\"ab\"cd ef"}},  // a quote not followed by a blank does not close
        {"\"ab\"", {"ab"}},
        {"\"\" x", {"", "x"}},
        {"\"", {"\""}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words;
        AppFrame::SplitCommandLine(c.line, &words);
        EXPECT_EQ(words, c.words) << c.line;
    }
    std::vector<std::string> none;
    AppFrame::SplitCommandLine(nullptr, &none);
    EXPECT_TRUE(none.empty());
}

TEST(InitializerScript, FirstLineWinsAndValuesEndAtBlanks) {
    TempDir dir;
    dir.Write("init.ini",
              "// settings\r\n"
              "WindowWidth 800\r\n"
              "WindowWidth 1024\r\n"
              "WindowTitle My Game\r\n"
              "KeyAlone\r\n"
              "FPS,30,extra\r\n"
              "Ratio 0.5\r\n"
              "Bad abc\r\n"
              "Neg -12px\r\n");
    CInitializerScript script;
    script.Load(dir.EnginePath() + "\\init.ini");
    EXPECT_EQ(script.GetInt("WindowWidth"), 800);
    EXPECT_EQ(script.GetString("WindowTitle"), "My");
    EXPECT_EQ(script.GetString("KeyAlone"), "");
    EXPECT_EQ(script.GetInt("FPS"), 30);
    EXPECT_FLOAT_EQ(script.GetFloat("Ratio"), 0.5f);
    EXPECT_EQ(script.GetInt("Bad"), 0);
    EXPECT_EQ(script.GetFloat("Bad"), 0.0f);
    EXPECT_EQ(script.GetInt("Neg"), -12);
    EXPECT_EQ(script.GetString("windowwidth"), "");  // keys are case-sensitive
    EXPECT_EQ(script.GetInt("Missing"), 0);
}

// A settings file longer than any is read as far as its keys can go: a line
// is cut after 4096 bytes, the lines after the 1024th are left out, and one
// log line tells it.
TEST(InitializerScript, LinesPastWhatSettingsHoldAreLeftOut) {
    gloam::testing::LogCapture logs;
    TempDir dir;
    std::string text = "WindowTitle " + std::string(1 << 20, 'x') + "\n";
    for (int i = 1; i < 5000; ++i) text += "Key" + std::to_string(i) + " " + std::to_string(i) + "\n";
    dir.Write("init.ini", text);
    CInitializerScript script;
    script.Load(dir.EnginePath() + "\\init.ini");
    EXPECT_EQ(script.GetString("WindowTitle"), std::string(4096 - 12, 'x'));
    EXPECT_EQ(script.GetInt("Key1023"), 1023);
    EXPECT_EQ(script.GetString("Key1024"), "");
    EXPECT_EQ(logs.Lines(), std::vector<std::string>{dir.EnginePath() + "\\init.ini: left out 1 lines cut to 4096 "
                                                     "bytes, 3976 lines past the first 1024"});
}

// A value a reader can use only within a range is held to its nearer end;
// the values held are told in one line naming the file, each key once while
// the file stays loaded (the same key is read by every talk manager made).
TEST(InitializerScript, ValuesOutsideTheirRangeAreHeldAndToldOnceAKey) {
    gloam::testing::LogCapture logs;
    TempDir dir;
    dir.Write("init.ini", "Big 2147483647\nSmall -2147483648\nFine 7\nPlace -20000\n");
    CInitializerScript script;
    script.Load(dir.EnginePath() + "\\init.ini");
    logs.Clear();
    const struct {
        const char* key;
        int low, high, held;
    } cases[] = {{"Big", 0, 100, 100}, {"Small", -1, 1, -1}, {"Fine", 0, 100, 7}, {"Missing", 1, 5, 1}};
    for (const auto& c : cases) EXPECT_EQ(script.GetInt(c.key, c.low, c.high), c.held) << c.key;
    EXPECT_EQ(script.GetPlace("Place"), -16384);
    EXPECT_EQ(script.GetPlace("Fine"), 7);
    EXPECT_TRUE(logs.Lines().empty()) << "told when the reader is done";
    script.ReportHeld();
    EXPECT_EQ(logs.Take(), std::vector<std::string>{dir.EnginePath() + "\\init.ini: held Big 2147483647 to 0..100, "
                                                    "Small -2147483648 to -1..1, Missing 0 to 1..5, "
                                                    "Place -20000 to -16384..16384"});
    // A second reader of the same keys gets the same values, without a word.
    for (const auto& c : cases) EXPECT_EQ(script.GetInt(c.key, c.low, c.high), c.held) << c.key;
    script.ReportHeld();
    EXPECT_TRUE(logs.Take().empty());
    EXPECT_TRUE(script.GetIntKeysAsked().contains("Missing"));
    // The file read again: told again.
    script.Load(dir.EnginePath() + "\\init.ini");
    EXPECT_EQ(script.GetInt("Big", 0, 100), 100);
    script.ReportHeld();
    EXPECT_EQ(logs.Take(), std::vector<std::string>{dir.EnginePath() + "\\init.ini: held Big 2147483647 to 0..100"});
}

// So many values held that one line cannot tell them: every one is told,
// in lines that each name the file and hold whole entries only.
TEST(InitializerScript, HeldValuesGoOnInAsManyLinesAsTheyTake) {
    gloam::testing::LogCapture logs;
    CInitializerScript script;
    std::vector<std::string> keys;
    for (int i = 0; i < 60; ++i) {
        keys.push_back("SomeRatherLongSettingsKeyNumber" + std::to_string(i));
        script.Add(keys.back(), "2147483647");
    }
    for (const std::string& key : keys) EXPECT_EQ(script.GetInt(key, -16384, 16384), 16384);
    script.ReportHeld();
    const std::vector<std::string> lines = logs.Take();
    ASSERT_GE(lines.size(), 3u);
    std::string told;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 1023u);
        ASSERT_EQ(line.rfind("cfg\\init.ini: held SomeRatherLongSettingsKeyNumber", 0), 0u) << line;
        told += line.substr(std::string("cfg\\init.ini: held ").size()) + ", ";
    }
    std::string expected;
    for (const std::string& key : keys) expected += key + " 2147483647 to -16384..16384, ";
    EXPECT_EQ(told, expected);
}

// A value another reader took out of the same file (the script frame reads
// a few keys itself) is held and told with the others, each key once.
TEST(InitializerScript, ValuesOfOtherReadersAreToldWithTheRestOnceAKey) {
    gloam::testing::LogCapture logs;
    CInitializerScript script;
    script.Add("Size", "900");
    EXPECT_EQ(script.Hold("Thumb", 500, 1, 200), 200);
    EXPECT_EQ(script.GetInt("Size", 0, 600), 600);
    EXPECT_EQ(script.Hold("Thumb", 500, 1, 200), 200);
    EXPECT_EQ(script.Hold("Place", 5, 0, 10), 5);
    script.ReportHeld();
    EXPECT_EQ(logs.Take(), std::vector<std::string>{"cfg\\init.ini: held Thumb 500 to 1..200, Size 900 to 0..600"});
    EXPECT_EQ(script.Hold("Thumb", -3, 1, 200), 1);
    script.ReportHeld();
    EXPECT_TRUE(logs.Take().empty());
}

// The window's size is held to what the display shows, each side on its
// own; 0 or less is no size (the program refuses to start on it), and a
// missing key is 0.  The frame rate is held to what displays show.
TEST(InitializerScript, WindowSizeAndFrameRateAreHeldToWhatDisplaysShow) {
    const SIZE display{1920, 1080};
    // Each case: the two values (null: no line), the size held, the line.
    const struct {
        const char* sides[2];
        SIZE held;
        const char* told;
    } cases[] = {
        {{"800", "600"}, {800, 600}, nullptr},
        {{"1920", "1080"}, {1920, 1080}, nullptr},
        {{"2147483647", "16385"}, {1920, 1080},
         "cfg\\init.ini: held WindowWidth 2147483647 to 0..1920, WindowHeight 16385 to 0..1080"},
        {{"-2147483648", "600"}, {0, 600}, "cfg\\init.ini: held WindowWidth -2147483648 to 0..1920"},
        {{nullptr, "1081"}, {0, 1080}, "cfg\\init.ini: held WindowHeight 1081 to 0..1080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told != nullptr ? c.told : c.sides[0]);
        gloam::testing::LogCapture logs;
        CInitializerScript script;
        for (int side = 0; side < 2; ++side) {
            if (c.sides[side] != nullptr) script.Add(side == 0 ? "WindowWidth" : "WindowHeight", c.sides[side]);
        }
        const SIZE size = script.GetWindowSize(display);
        EXPECT_EQ(size.cx, c.held.cx);
        EXPECT_EQ(size.cy, c.held.cy);
        // Read again by the window and by the system data: told once.
        script.GetWindowSize(display);
        script.ReportHeld();
        EXPECT_EQ(logs.Take(), c.told != nullptr ? std::vector<std::string>{c.told} : std::vector<std::string>{});
    }
    CInitializerScript huge;
    huge.Add("WindowWidth", "20000");
    EXPECT_EQ(huge.GetWindowSize(SIZE{30000, 30000}).cx, 16384) << "never past the farthest place";
    const struct {
        const char* fps;
        int held;
    } rates[] = {{"60", 60}, {"0", 0}, {"240", 240}, {"241", 240}, {"2147483647", 240}, {"-2147483648", 0}, {"-1", 0}};
    for (const auto& r : rates) {
        CInitializerScript script;
        script.Add("FPS", r.fps);
        EXPECT_EQ(script.GetFPS(), r.held) << r.fps;
    }
}

// A missing file leaves the settings empty and says it was not read; an
// empty file is read and gives nothing.
TEST(InitializerScript, MissingFileLeavesItEmptyAndUnread) {
    TempDir dir;
    dir.Write("empty.ini", "");
    CInitializerScript script;
    EXPECT_FALSE(script.IsRead());
    script.Load(dir.EnginePath() + "\\empty.ini");
    EXPECT_TRUE(script.IsRead());
    script.Load("no\\such\\file.ini");
    EXPECT_FALSE(script.IsRead());
    EXPECT_EQ(script.GetString("AppName"), "");
}

struct Counter {
    int calls = 0;
    void Hit() { ++calls; }
};

TEST(AppInitializer, StartUpSequence) {
    TempDir dir;
    dir.Write("cfg/init.ini", "AppName Demo\nUserDataDirectory Saves\n");
    ScopedCurrentDirectory cwd(dir.Path());
    os::SetCommandLineText("\"/opt/my game/Gloamer\" SCRIPT_TOOL_EXECUTE file.txt");

    Counter startup, shutdown;
    AppFrame::AddStartupCallback(Template::MakeCallback(&startup, &Counter::Hit));
    AppFrame::AddStartupCallback(nullptr);  // ignored
    {
        CAppInitializer init(nullptr, nullptr, "", 1);
        AppFrame::AddShutdownCallback(Template::MakeCallback(&shutdown, &Counter::Hit));
        EXPECT_EQ(startup.calls, 1);
        EXPECT_EQ(AppFrame::GetInitializerScript().GetString("AppName"), "Demo");
        ASSERT_EQ(AppFrame::GetCommandLineArgCount(), 3);
        EXPECT_EQ(AppFrame::GetCommandLineArg(0), "/opt/my game/Gloamer");
        EXPECT_EQ(AppFrame::GetCommandLineArg(2), "file.txt");
        EXPECT_EQ(AppFrame::GetCommandLineArg(3), "");
        EXPECT_EQ(AppFrame::GetCommandLineArg(static_cast<unsigned>(-1)), "");
        // The user data folder follows the settings.
        EXPECT_NE(Auxiliary::GetUserDataDirectory().find("Saves"), std::string::npos);
        // The program's folder became the current folder.
        EXPECT_EQ(std::filesystem::current_path(),
                  std::filesystem::canonical("/proc/self/exe").parent_path());
        // The multiply table is built; statistics read 0 here.
        EXPECT_EQ(Graphics::MulAlpha(255, 7), 7);
        EXPECT_EQ(Graphics::MulAlpha(128, 128), 64);
        EXPECT_EQ(AppFrame::GetProcessorTime(), 0);
    }
    EXPECT_EQ(shutdown.calls, 1);
    EXPECT_EQ(AppFrame::GetInitializerScript().GetString("AppName"), "");
    EXPECT_EQ(AppFrame::GetCommandLineArgCount(), 0);
    EXPECT_NE(Auxiliary::GetUserDataDirectory().find("Pellow"), std::string::npos);

    // A second initializer finds the start-up list empty.
    {
        CAppInitializer again(nullptr, nullptr, "", 1);
        EXPECT_EQ(startup.calls, 1);
    }
    os::SetCommandLineText("");
}

}  // namespace

namespace {

TEST(ProgramResources, TheWindowIconIsBuiltInAndRegistered) {
    const AppFrame::ProgramResource* icon = AppFrame::FindProgramResource("ico_00");
    ASSERT_NE(icon, nullptr);
    EXPECT_GT(icon->size, 54u);
    EXPECT_EQ(AppFrame::FindProgramResource("NoSuchResource"), nullptr);
    EXPECT_GE(AppFrame::RegisterProgramIcons(), 1);
    EXPECT_NE(LoadIconA(nullptr, "ICO_00"), nullptr);
}

}  // namespace
