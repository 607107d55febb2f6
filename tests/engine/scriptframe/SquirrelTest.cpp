// The script machine wrapper: the preprocessor's output byte for byte, and
// the stack, suspension and call rules of the wrapper.
#include <gtest/gtest.h>

#include <map>

#include "engine/scriptframe/Squirrel.h"
#include "support/TempDir.h"

namespace {

using DuruZudo::CSquirrel;

// One run of the preprocessor: the files to lay out, whether it succeeds and the exact bytes it
// gives. For a case that fails, `out` is not compared.
struct PreprocessCase {
    const char* what;
    std::map<std::string, std::string> files;  // "main.txt" is preprocessed
    bool ok;
    std::string out;
};

// The expected text pins down bytes, not just meaning. Quotes do not shield their content: in the
// string literal case the // starts a comment that takes the newline with it, leaving s = "ac. In
// the mutual include main.txt gives 1, b.txt gives 3, the second visit to main.txt gives nothing,
// then 4 and 2 follow: 1342. A skipped include leaves the newline after it in place, hence the two
// newlines after B.
const PreprocessCase kCases[] = {
    {"a line comment joins the next line", {{"main.txt", "a;// x\nb;"}}, true, "a;b;"},
    {"the carriage return goes with the comment", {{"main.txt", "a;// x\r\nb"}}, true, "a;b"},
    {"a line comment at the end of the file", {{"main.txt", "a// x"}}, true, "a"},
    {"a block comment", {{"main.txt", "a/* x\n y */b"}}, true, "ab"},
    {"a block opened by /*/ ends at the next */", {{"main.txt", "a/*/ x */b"}}, true, "ab"},
    {"an unterminated block comment", {{"main.txt", "a/* x *"}}, true, "a"},
    {"a lone slash stays", {{"main.txt", "a / b"}}, true, "a / b"},
    {"a string literal loses the rest of its line", {{"main.txt", "s = \"a//b\";\nc"}}, true, "s = \"ac"},
    {"a lone # is dropped", {{"main.txt", "#x\n"}}, true, "x\n"},
    {"#include with nothing after it is a lone #", {{"main.txt", "a#include"}}, true, "ainclude"},
    {"an include line", {{"main.txt", "A\n#include \"b.txt\"\nC"}, {"b.txt", "B"}}, true, "A\nB\nC"},
    {"an include in angle brackets", {{"main.txt", "#include <b.txt>;"}, {"b.txt", "B"}}, true, "B;"},
    {"an include name cut by the end of the file", {{"main.txt", "#include \"b.txt"}, {"b.txt", "B"}}, true, "B"},
    {"a file that includes itself", {{"main.txt", "x#include \"main.txt\"y"}}, true, "xy"},
    {"two files that include each other",
     {{"main.txt", "1#include \"b.txt\"2"}, {"b.txt", "3#include \"main.txt\"4"}}, true, "1342"},
    {"the include-once key ignores letter case",
     {{"main.txt", "#include \"b.txt\"\n#include \"B.TXT\"\n"}, {"b.txt", "B"}}, true, "B\n\n"},
    {"an include in a sub-folder resolves against the includer",
     {{"main.txt", "#include \"sub\\c.txt\""}, {"sub/c.txt", "#include \"d.txt\""}, {"sub/d.txt", "D"}}, true, "D"},
    {"#include without a name fails", {{"main.txt", "#include b.txt"}, {"b.txt", "B"}}, false, ""},
    {"a missing include fails", {{"main.txt", "#include \"none.txt\""}}, false, ""},
    {"Shift-JIS trail bytes are never syntax",
     {{"main.txt", "\x81/\x81*\x81\"\x81>\x95\\/*c*/"}}, true, "\x81/\x81*\x81\"\x81>\x95\\"},
    {"a lead byte at the end of the file", {{"main.txt", "a\x81"}}, true, "a\x81"},
    {"an empty file", {{"main.txt", ""}}, true, ""},
};

class Preprocessor : public ::testing::TestWithParam<PreprocessCase> {};

TEST_P(Preprocessor, Output) {
    const PreprocessCase& c = GetParam();
    TempDir dir;
    for (const auto& [name, text] : c.files) dir.Write(name, text);
    // The case names its files relative to the current directory. Declared after the TempDir, this
    // goes first at the end of the test, so the process has left the folder before the TempDir
    // object is destroyed.
    ScopedCurrentDirectory here(dir.Path());
    std::string out;
    // A new list for each case, so that no name from an earlier case can count as already
    // included.
    CSquirrel::IncludedFileList included;
    EXPECT_EQ(CSquirrel::Preprocess("main.txt", &out, &included), c.ok) << c.what;
    if (c.ok) {
        EXPECT_EQ(out, c.out) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Preprocessor, ::testing::ValuesIn(kCases));

// A plain TEST beside the parameterized suite of the same name: that one is registered as
// Cases/Preprocessor, so gtest does not see two fixtures in one suite.
TEST(Preprocessor, MissingFileFails) {
    TempDir dir;
    ScopedCurrentDirectory here(dir.Path());
    std::string out;
    CSquirrel::IncludedFileList included;
    EXPECT_FALSE(CSquirrel::Preprocess("none.txt", &out, &included));
}

// A recorder of native calls bound through the wrapper.
struct Host {
    // The machine learns of the suspension from the native function's return value, so the result
    // of Suspend must be passed on unchanged.
    int Suspend(CSquirrel& sq) { return sq.Suspend(); }
    // Returning 1 tells the machine that one value, the pushed count, is the result. The counter
    // also shows a test how far a script has run.
    int Count(CSquirrel& sq) {
        ++calls;
        sq.PushInteger(calls);
        return 1;
    }
    int calls = 0;
};

// An open machine with two native functions bound to one Host, working in a folder of its own. The
// machine holds the address of `host`, so it is closed in TearDown while that member still exists.
class Wrapper : public ::testing::Test {
protected:
    void SetUp() override {
        here.emplace(dir.Path());
        // Functions can be registered only on an open machine, and a failure here ends the set-up
        // before that.
        ASSERT_TRUE(sq.Open(1024));
        sq.RegisterFunction<Host>("Suspend", &Host::Suspend, &host);
        sq.RegisterFunction<Host>("Count", &Host::Count, &host);
    }
    void TearDown() override {
        sq.Close();
        here.reset();
    }
    TempDir dir;
    std::optional<ScopedCurrentDirectory> here;
    CSquirrel sq;
    Host host;
};

TEST_F(Wrapper, AProgramOfCommentsOnlyCompiles) {
    // Both comments are removed together with the newline between them, so the compiler gets an
    // empty program, the same as from the empty file below.
    dir.Write("empty.txt", "// nothing\n/* at all */");
    EXPECT_TRUE(sq.DoFile("empty.txt"));
    dir.Write("void.txt", "");
    EXPECT_TRUE(sq.DoFile("void.txt"));
}

TEST_F(Wrapper, TheStackTopIsRestoredAfterEveryCall) {
    // The count of calls follows the script: 1 from the top-level Count when the file runs, 2 from
    // flat, 3 from main up to its Suspend, and 4 once main is woken.
    dir.Write("s.txt", "Count();\nfunction main() { Count(); Suspend(); Count(); }\nfunction flat() { Count(); }\n");
    const SQInteger top = sq_gettop(sq.GetVM());
    ASSERT_TRUE(sq.DoFile("s.txt"));
    EXPECT_EQ(sq_gettop(sq.GetVM()), top);
    EXPECT_TRUE(sq.CallFunction("flat"));
    EXPECT_TRUE(sq.CallFunction("missing"));  // not defined: nothing runs, still true
    EXPECT_EQ(sq_gettop(sq.GetVM()), top);
    EXPECT_TRUE(sq.CallFunction("main"));
    EXPECT_TRUE(sq.IsSuspended());
    EXPECT_EQ(host.calls, 3);
    // The limit of 100 rounds makes a script that never finishes fail the test at the next check
    // instead of hanging it.
    for (int frame = 0; frame < 100 && sq.IsSuspended(); ++frame) sq.WakeUp();
    EXPECT_FALSE(sq.IsSuspended());
    EXPECT_EQ(host.calls, 4);
    EXPECT_EQ(sq_gettop(sq.GetVM()), top);
    // Many frames of a looping scene leave nothing behind either.
    dir.Write("loop.txt", "function loop() { for (local i = 0; i < 50; i++) { Count(); Suspend(); } }\n");
    ASSERT_TRUE(sq.DoFile("loop.txt"));
    // The function suspends fifty times, so one value left behind at each wake-up would show as a
    // clear difference in the stack top.
    sq.CallFunction("loop");
    while (sq.IsSuspended()) sq.WakeUp();
    EXPECT_EQ(sq_gettop(sq.GetVM()), top);
}

TEST_F(Wrapper, WakeUpWithoutASuspendedScriptRunsNothing) {
    // An open machine with nothing to wake answers 0; one that was never opened answers -1, and
    // its other calls fail or give 0 without touching a machine.
    EXPECT_EQ(sq.WakeUp(), 0);
    CSquirrel closed;
    EXPECT_EQ(closed.WakeUp(), -1);
    EXPECT_EQ(closed.Suspend(), -1);
    EXPECT_FALSE(closed.DoFile("x.txt"));
    EXPECT_FALSE(closed.CallFunction("x"));
    EXPECT_EQ(closed.GetInteger(0), 0);
}

TEST_F(Wrapper, ACompileErrorFailsTheLoad) {
    // The text ends inside the parameter list, so the compiler refuses it and DoFile must pass
    // that on as false.
    dir.Write("bad.txt", "function (");
    EXPECT_FALSE(sq.DoFile("bad.txt"));
    EXPECT_FALSE(sq.DoFile("missing.txt"));
}

}  // namespace
