/*
 * Runs the scenariowriter tool as a child process on small listings and checks its exit status,
 * its standard error and the file it writes. The expected bytes come from EncodeScenario, and the
 * result is also loaded through CScriptCommandControl, so the tool is held to the format the game
 * reads.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/scenario/ScenarioFile.h"
#include "engine/scenario/ScriptCommandControl.h"
#include "platform/os/ShiftJis.h"
#include "support/TempDir.h"
#include "ScenarioFixtures.h"

using namespace DuruZudo;
namespace fs = std::filesystem;

namespace {

// The writer is built beside the tests: <build>/tools/scenariowriter.
fs::path Writer() {
    // Resolving the running test's own link makes the path independent of the working directory;
    // the test binary must sit one folder below the build folder.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "scenariowriter";
}

// Runs the writer on a listing; its exit status and standard error.
int RunWriter(const TempDir& dir, const std::string& listing, std::string* errors) {
    dir.Write("in.txt", listing);
    const std::string command = Writer().string() + " " + dir.Native("in.txt") + " " + dir.Native("out.bin") +
                                " 2>" + dir.Native("err.txt");
    const int status = std::system(command.c_str());
    *errors = dir.ReadAll("err.txt");
    // std::system returns a wait status, not an exit code; -1 matches neither the 0 nor the 1 the
    // tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ScenarioWriter, CompilesAListingByteForByte) {
    TempDir dir;
    std::string errors;
    const std::string listing =
        "// a listing\n"
        "start\n"
        "\n"
        "hello: 10 p0=1 p31=-5 s0=\"こんにちは\" s31=\"a \\\"q\\\" \\\\ b\" text=\"t\" a=-1 b=2\n"
        "       20 b0=hello b15=done next=done   // jumps over the next line\r\n"
        "       30 serial=0\n"
        "done:  40 next=end\n"
        "       50 serial=9 next=7\n";
    ASSERT_EQ(RunWriter(dir, listing, &errors), 0) << errors;

    // Commands without serial= are numbered 1, 2, 3, and the one with serial=0 uses up no number,
    // so "done" is 4. Without next=, a command links to the following one, as 1 does to 2.
    std::vector<ScriptCommand> expected = {Cmd(1, 0, 2), Cmd(2, 10, 3), Cmd(3, 20, 4), Cmd(0, 30, 4),
                                           Cmd(4, 40, 0), Cmd(9, 50, 7)};
    expected[1].param[0] = 1;
    expected[1].param[31] = -5;
    expected[1].str[0] = SJIS("こんにちは");
    expected[1].str[31] = "a \"q\" \\ b";
    expected[1].text = std::string(1, 't');  // (a one-letter literal trips a false -Wrestrict)
    expected[1].extraA = -1;
    expected[1].extraB = 2;
    expected[2].branch[0] = 2;
    expected[2].branch[15] = 4;
    EXPECT_EQ(dir.ReadAll("out.bin"), EncodeScenario(expected));

    // And the game loads it.
    CScriptCommandControl control(nullptr);
    ASSERT_TRUE(control.Load(dir.EnginePath() + "\\out.bin"));
    EXPECT_EQ(control.GetCommandCount(), 6);
    EXPECT_EQ(control.FindBySerial(9)->next, 0u);  // 7 names no record
    EXPECT_EQ(control.FindBySerial(2)->str[0], SJIS("こんにちは"));
}

TEST(ScenarioWriter, ErrorsNameTheLineAndWriteNothing) {
    const std::pair<const char*, const char*> cases[] = {
        {"start\n10 next=nowhere\n", ":2: unknown label"},
        {"x: 10\nx: 20\n", ":2: label defined twice"},
        {"10 serial=5\n20 serial=5\n", ":2: serial used twice"},
        {"10 p32=1\n", ":1: unknown field"},
        {"10 p0=abc\n", ":1: not a 32-bit number"},
        {"10 s0=plain\n", ":1: a string value must be written in double quotes"},
        {"10 s0=\"open\n", ":1: unterminated string"},
        {"z: 10 serial=0\n20 b0=z\n", ":2: a link to a command of serial 0"},
    };
    for (const auto& [listing, message] : cases) {
        SCOPED_TRACE(listing);
        // A fresh folder for each case, so an out.bin found below can only come from this run.
        TempDir dir;
        std::string errors;
        EXPECT_EQ(RunWriter(dir, listing, &errors), 1);
        EXPECT_NE(errors.find(message), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(dir.Native("out.bin")));
    }
}

}  // namespace
