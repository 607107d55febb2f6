#include "engine/base/DebugWindow.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <vector>

#include "support/TempDir.h"
#include "engine/base/DebugLog.h"
#include "platform/os/ShiftJis.h"

using namespace TovoGameSDK4th::Base;

namespace {

// A debug window whose list box is a vector.
class CapturingWindow : public CDebugWindow {
public:
    std::vector<std::string> lines;

protected:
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

    const std::string longLine(1023, 'x');
    const std::vector<std::string> expected = {"file <50%d%s.bmp>", "two", "one", "shown 2", SJIS("表"), longLine};
    EXPECT_EQ(window.lines, expected);
    const std::vector<std::string> logged = SplitCrLf(LogText());
    ASSERT_EQ(logged.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(logged.begin() + 1, logged.end()), expected);
    EXPECT_EQ(console, "file <50%d%s.bmp>\ntwo\none\nshown 2\n表\n" + longLine + "\n");
}
