#include "engine/base/DebugWindow.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "support/TempDir.h"
#include "engine/base/AppIntervalTimer.h"
#include "engine/base/DebugLog.h"
#include "engine/base/InitializerRegistry.h"
#include "engine/base/ThreadManager.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/Window.h"
#include "platform/os/ShiftJis.h"

using namespace TovoGameSDK4th::Base;

namespace {

// A debug window whose list box is a vector.
class CapturingWindow : public CDebugWindow {
public:
    std::vector<std::string> lines;

protected:
    void RunWindowIfMissing() override {}
    void AddWindowLine(const char* line) override { lines.push_back(line); }
};

// Installs a window as the process's one for a scope.
struct ScopedWindow {
    explicit ScopedWindow(CDebugWindow* w) { CDebugWindow::SetInstance(w); }
    ~ScopedWindow() { CDebugWindow::SetInstance(nullptr); }
};

std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
    return lines;
}

std::string RunHeader(int run) { return "### ------ run " + std::to_string(run) + " ------ ###"; }

// A log of `runs` runs, preceded by a stray line.
std::string OldLog(int runs, bool bareHashes = false) {
    std::string log = "stray line\r\n";
    for (int run = 1; run <= runs; ++run) {
        log += RunHeader(run) + "\r\nline of run " + std::to_string(run) + "\r\n";
        if (bareHashes && run == 1) log += "###\r\n";
    }
    return log;
}

// The runs (by number) whose header is in `lines`.
std::vector<int> RunsIn(const std::vector<std::string>& lines) {
    std::vector<int> runs;
    const std::regex header("### ------ run (\\d+) ------ ###");
    std::smatch m;
    for (const std::string& line : lines) {
        if (std::regex_match(line, m, header)) runs.push_back(std::stoi(m[1]));
    }
    return runs;
}

class DebugWindowTest : public testing::Test {
protected:
    TempDir dir;
    ScopedEnv xdg{"XDG_DATA_HOME", dir.Path()};
    std::string LogText() const { return dir.ReadAll("Pellow/log.txt"); }
};

}  // namespace

TEST_F(DebugWindowTest, NewLogHasHeaderLinesAndEndLine) {
    {
        CDebugWindow window;
        window.EnableLogFile();
        window.Output("first");
        window.Output("second\n");
        EXPECT_EQ(window.GetLogPath(), dir.EnginePath() + "\\Pellow\\log.txt");
    }
    const std::vector<std::string> lines = SplitCrLf(LogText());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(### -{14}\d{4}/\d\d/\d\d \d\d:\d\d:\d\d-{14} ###)")))
        << lines[0];
    EXPECT_EQ(lines[1], "first");
    EXPECT_EQ(lines[2], "second");
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"( -{9}end of process \d{4}/\d\d/\d\d \d\d:\d\d:\d\d-{9} )")))
        << lines[3];
    EXPECT_EQ(lines[4], "");
}

TEST_F(DebugWindowTest, LogKeepsTheLastTenRuns) {
    const struct {
        int runs;
        bool bareHashes;
        std::vector<int> kept;
        bool strayKept;
    } cases[] = {
        {10, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, true},
        {11, false, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, false},
        {15, false, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, false},
        // "###" alone counts as a run when counting, not when cutting.
        {10, true, {2, 3, 4, 5, 6, 7, 8, 9, 10}, false},
    };
    for (const auto& c : cases) {
        dir.Write("Pellow/log.txt", OldLog(c.runs, c.bareHashes));
        {
            CDebugWindow window;
            window.EnableLogFile();
        }
        const std::vector<std::string> lines = SplitCrLf(LogText());
        EXPECT_EQ(RunsIn(lines), c.kept) << c.runs;
        EXPECT_EQ(!lines.empty() && lines[0] == "stray line", c.strayKept) << c.runs;
        const int headers = static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("### --------------", 0) == 0;
        }));
        EXPECT_EQ(headers, 1) << "one new run header";
        EXPECT_FALSE(std::filesystem::exists(dir.Native("Pellow/backup_log.txt")));
    }
}

TEST_F(DebugWindowTest, RepeatedRunsStayAtElevenHeaders) {
    dir.Write("Pellow/log.txt", "");
    for (int run = 0; run < 13; ++run) {
        CDebugWindow window;
        window.EnableLogFile();
        window.Output(("run " + std::to_string(run)).c_str());
    }
    const std::string log = LogText();
    size_t headers = 0;
    for (size_t p = 0; (p = log.find("### --------------", p)) != std::string::npos; ++p) ++headers;
    EXPECT_EQ(headers, 11u);  // ten kept plus the newest
    EXPECT_EQ(log.find("run 1\r\n"), std::string::npos);
    EXPECT_NE(log.find("run 2\r\n"), std::string::npos);
    EXPECT_NE(log.find("run 12\r\n"), std::string::npos);
}

TEST_F(DebugWindowTest, FailedCutKeepsTheLog) {
    const std::string old = OldLog(12);
    dir.Write("Pellow/log.txt", old);
    std::filesystem::create_directories(dir.Native("Pellow/backup_log.txt"));  // cannot be created
    {
        CDebugWindow window;
        window.EnableLogFile();
    }
    const std::string log = LogText();
    EXPECT_EQ(log.substr(0, old.size()), old);
    EXPECT_NE(log.find("### --------------", old.size()), std::string::npos);
}

// The log stays open for the run: lines written after its file was moved
// away go on into that file, and no second "log.txt" is begun.  Every line
// is with the system as soon as it is written, so a killed process keeps it.
TEST_F(DebugWindowTest, LogFileStaysOpenAndKeepsLinesOfAKilledProcess) {
    {
        CDebugWindow window;
        window.EnableLogFile();
        window.Output("before the move");
        std::filesystem::rename(dir.Native("Pellow/log.txt"), dir.Native("Pellow/moved.txt"));
        window.Output("after the move");
        window.Output("and one more");
        EXPECT_FALSE(std::filesystem::exists(dir.Native("Pellow/log.txt")));
    }
    const std::vector<std::string> moved = SplitCrLf(dir.ReadAll("Pellow/moved.txt"));
    ASSERT_EQ(moved.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(moved.begin() + 1, moved.begin() + 4),
              (std::vector<std::string>{"before the move", "after the move", "and one more"}));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CDebugWindow* window = new CDebugWindow;  // never destroyed: no end line
        window->EnableLogFile();
        window->Output("last words");
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<std::string> lines = SplitCrLf(LogText());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "last words");
}

TEST_F(DebugWindowTest, UnwritableLogStaysOff) {
    std::filesystem::create_directories(dir.Native("Pellow/log.txt"));  // a folder in its place
    CapturingWindow window;
    window.EnableLogFile();
    EXPECT_FALSE(window.IsLogEnabled());
    window.ShowWindow();
    window.Output("still listed");
    EXPECT_EQ(window.lines, std::vector<std::string>{"still listed"});
}

TEST_F(DebugWindowTest, DebugLogFormattingReachesEveryOutput) {
    CapturingWindow window;
    ScopedWindow installed(&window);
    EnableLogFile();

    DebugLogInDebugMode("hidden %d", 1);  // window off: nowhere, not even the file
    ShowDebugWindow();
    EXPECT_TRUE(IsDebugWindowEnabled());
    testing::internal::CaptureStderr();
    DebugLog("file <%s>", "50%d%s.bmp");
    DebugLog("two\n\n");
    DebugLog("one\n");
    DebugLogInDebugMode("shown %d", 2);
    DebugOutput(SJIS("表"));
    DebugLog("%s", std::string(3000, 'x').c_str());
    const std::string console = testing::internal::GetCapturedStderr();

    // A text longer than a line goes on in the next lines, whole.
    const std::string longLine(1023, 'x');
    const std::vector<std::string> expected = {"file <50%d%s.bmp>", "two", "one", "shown 2", SJIS("表"),
                                               longLine, longLine, std::string(954, 'x')};
    EXPECT_EQ(window.lines, expected);
    const std::vector<std::string> logged = SplitCrLf(LogText());
    ASSERT_EQ(logged.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(logged.begin() + 1, logged.end()), expected);
    EXPECT_EQ(console, "file <50%d%s.bmp>\ntwo\none\nshown 2\n表\n" + longLine + "\n" + longLine + "\n" +
                           std::string(954, 'x') + "\n");
}

// The lines of a long text are cut between characters: a double-byte
// character that would end past a line's last byte starts the next line.
TEST(SplitLogLineTest, LongTextsGoOnInLinesCutBetweenCharacters) {
    const std::string kanji = SJIS("表");
    const std::string odd = "x" + [&] {
        std::string s;
        for (int i = 0; i < 600; ++i) s += kanji;
        return s;
    }();
    const std::vector<std::string> lines = SplitLogLine(odd);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 1023u);  // "x" and 511 characters
    EXPECT_EQ(lines[1].size(), 178u);   // the other 89
    EXPECT_EQ(lines[0] + lines[1], odd);
    const std::string even = odd.substr(1);
    const std::vector<std::string> split = SplitLogLine(even);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0].size(), 1022u);
    EXPECT_EQ(split[0] + split[1], even);
    EXPECT_EQ(SplitLogLine(""), std::vector<std::string>{""});
    EXPECT_EQ(SplitLogLine(std::string(1023, 'y')), std::vector<std::string>{std::string(1023, 'y')});
}

namespace {

// Ink in rows [top, bottom) of a list picture: pixels other than `paper`,
// and the rightmost column they reach.
struct Ink {
    int pixels = 0;
    int right = -1;
};

Ink InkIn(const window::Picture& picture, int top, int bottom, uint32_t paper) {
    Ink ink;
    for (int y = top; y < std::min(bottom, picture.height); ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.pixels[static_cast<size_t>(y) * picture.width + x] == paper) continue;
            ++ink.pixels;
            ink.right = std::max(ink.right, x);
        }
    }
    return ink;
}

constexpr uint32_t kPaper = 0x00FFFFFF;
constexpr uint32_t kSelection = 0x000078D7;

// The list box's picture once its second line is the selected one (a
// generous real-time guard: the window's own thread paints it).
window::Picture WaitForSecondLineSelected(HWND listBox, int lineHeight) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    window::Picture picture;
    do {
        picture = window::LastFrame(listBox);
        if (picture.height > 2 * lineHeight && picture.pixels[0] == kPaper &&
            picture.pixels[static_cast<size_t>(lineHeight) * picture.width] == kSelection)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < giveUp);
    return picture;
}

}  // namespace

TEST_F(DebugWindowTest, ShownWindowListsJapaneseLinesSelectsTheLastAndEndsAtShutdown) {
    window::Startup(window::Backend::kHeadless);
    Thread::CThreadManager threads;
    const size_t callbacksBefore = AppFrame::GetInitializerRegistry()->GetShutdownCount();
    const std::string japanese = SJIS("二行目です：表示の確認");
    {
        CDebugWindow debug;
        EXPECT_EQ(AppFrame::GetInitializerRegistry()->GetShutdownCount(), callbacksBefore + 1);
        EXPECT_FALSE(debug.GetStopAllThreads());
        debug.SetAppThreadManager(&threads);
        ScopedWindow scoped(&debug);

        // Lines before the window is enabled start nothing: no window, no
        // thread of the application, none of its interval timer.
        DebugLog("before");
        EXPECT_EQ(debug.GetWindow(), nullptr);
        EXPECT_FALSE(debug.IsRunning());
        EXPECT_FALSE(AppFrame::GetIntervalTimerThread(debug.GetIntervalTimer())->IsRunning());

        ShowDebugWindow();
        const HWND listBox = debug.GetHWnd();
        ASSERT_NE(listBox, nullptr);
        EXPECT_TRUE(AppFrame::GetIntervalTimerThread(debug.GetIntervalTimer())->IsRunning());
        EXPECT_EQ(debug.GetWindow()->GetTitle(), SJIS("デバッグ表示"));

        DebugLog("first line");
        DebugLog("%s", japanese.c_str());
        EXPECT_EQ(window::ListBoxStrings(listBox), (std::vector<std::string>{"first line", japanese}));
        EXPECT_EQ(window::ListBoxSelection(listBox), 1);

        // Painted by the window's thread: black ink on white in the first
        // row, white on the selection's blue in the second, as wide as the
        // text measures.
        const int lineHeight = gdi::TextStyle{}.height + 2;
        const window::Picture picture = WaitForSecondLineSelected(listBox, lineHeight);
        ASSERT_GT(picture.height, 2 * lineHeight);
        const Ink first = InkIn(picture, 0, lineHeight, kPaper);
        const Ink second = InkIn(picture, lineHeight, 2 * lineHeight, kSelection);
        EXPECT_EQ(InkIn(picture, 2 * lineHeight, picture.height, kPaper).pixels, 0);
        const int width = gdi::MeasureText(japanese, gdi::TextStyle{}).cx;
        EXPECT_GT(first.pixels, 20);
        EXPECT_GT(second.pixels, width * 2) << "ten glyphs leave more than a few dots";
        EXPECT_GE(second.right, 2 + width * 9 / 10);
        EXPECT_LE(second.right, 2 + width + 1);

        ClearDebugWindow();
        EXPECT_TRUE(window::ListBoxStrings(listBox).empty());

        // The initializer's shut-down callbacks close it without a question.
        AppFrame::RunShutdownCallbacks();
        debug.Stop();
        EXPECT_FALSE(debug.IsRunning());
        EXPECT_FALSE(IsWindow(listBox));
        EXPECT_EQ(threads.GetCount(), 0u);
    }
    window::Shutdown();
}

// The process's own debug window, shown and left open, ends with the program:
// its threads stop while the window layer is still there, and nothing is left
// behind (the leak check runs at the child's exit).
TEST(DebugWindowDeathTest, ProcessWindowLeftOpenEndsCleanlyAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            window::Startup(window::Backend::kHeadless);
            ShowDebugWindow();
            DebugLog("%s", SJIS("終了まで開いたままの窓"));
            const HWND listBox = CDebugWindow::GetInstance()->GetHWnd();
            const bool listed = window::ListBoxStrings(listBox).size() == 1;
            std::exit(listBox != nullptr && listed ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
