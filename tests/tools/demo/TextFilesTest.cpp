// UTF-8 sources into the game's text form.
#include "tools/demo/TextFiles.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/scenario/ScenarioFile.h"
#include "platform/os/ShiftJis.h"
#include "support/TempDir.h"

namespace {

TEST(TextFiles, SourcesBecomeShiftJisWithAFinalLineFeed) {
    // Accepted sources lose a byte order mark and carriage returns and gain a missing last line
    // feed, but an empty source stays empty. Refused are a tab at the start of any line, C3
    // followed by 28 (not a UTF-8 continuation byte), and an emoji that Shift-JIS cannot hold. The
    // second bytes of 表 and ソ in Shift-JIS equal a backslash, so they must pass through as parts
    // of a pair.
    const struct {
        const char* source;
        std::string expected;  // empty with `refused`
        bool refused;
    } cases[] = {
        {"a b\n", "a b\n", false},
        {"a b", "a b\n", false},
        {"a\r\nb\r\n", "a\nb\n", false},
        {"\xEF\xBB\xBFkey value\n", "key value\n", false},
        {"// 設定\nkey 値", std::string(SJIS("// 設定\nkey 値")) + "\n", false},
        {"表示 ソ\n", std::string(SJIS("表示 ソ\n")), false},
        {"", "", false},
        {"\tkey value\n", "", true},
        {"a\n\tb\n", "", true},
        {"bad \xC3\x28 byte\n", "", true},
        {"emoji \xF0\x9F\x98\x80\n", "", true},
    };
    for (const auto& c : cases) {
        std::string out, error;
        EXPECT_EQ(demo::ToGameText(c.source, &out, &error), !c.refused) << c.source;
        // A refusal must come with a reason; the output is compared only for accepted sources.
        if (c.refused) {
            EXPECT_FALSE(error.empty()) << c.source;
        } else {
            EXPECT_EQ(out, c.expected) << c.source;
        }
    }
}

TEST(TextFiles, TreeBecomesGamePaths) {
    TempDir source;
    source.Write("cfg/init.ini", "AppName X");
    source.Write("pg/sub/a.txt", "x\n");
    demo::GameFolder folder;
    std::string error;
    ASSERT_TRUE(demo::AddTextSources(source.Path(), folder, &error)) << error;
    ASSERT_EQ(folder.Files().size(), 2u);
    // The source had no final line feed, so this also shows that files of a tree go through the
    // text conversion.
    EXPECT_EQ(folder.Files().at("cfg\\init.ini"), "AppName X\n");
    EXPECT_TRUE(folder.Has("pg\\sub\\a.txt"));

    // The two good files are still in the tree: one bad file fails the whole call, and the error
    // has to say which.
    source.Write("bad.txt", "\tindented\n");
    demo::GameFolder again;
    EXPECT_FALSE(demo::AddTextSources(source.Path(), again, &error));
    EXPECT_NE(error.find("bad.txt"), std::string::npos) << error;
}

TEST(TextFiles, ScenarioListingsBecomeCompiledScenarios) {
    TempDir source;
    source.Write("scenario/S0100.txt", "start\n5 s1=\"こんにちは\"\n");
    demo::GameFolder folder;
    std::string error;
    ASSERT_TRUE(demo::AddTextSources(source.Path(), folder, &error)) << error;
    ASSERT_TRUE(folder.Has("scr\\S0100.txt"));
    EXPECT_FALSE(folder.Has("scenario\\S0100.txt"));
    // The listing gives no numbers, so the serials follow its lines: start is 1 and leads to 2,
    // the message is 2. Its leading 5 becomes the id and s1 becomes str[1], in Shift-JIS.
    DuruZudo::ScriptCommand start, message;
    start.serial = 1;
    start.next = 2;
    message.serial = 2;
    message.id = 5;
    message.str[1] = SJIS("こんにちは");
    EXPECT_EQ(folder.Files().at("scr\\S0100.txt"), DuruZudo::EncodeScenario({start, message}));

    // S0100.txt is still valid, so the error must name the second listing and the line within it.
    source.Write("scenario/S0200.txt", "start\n5 next=nowhere\n");
    demo::GameFolder again;
    EXPECT_FALSE(demo::AddTextSources(source.Path(), again, &error));
    EXPECT_NE(error.find("S0200.txt: line 2: unknown label"), std::string::npos) << error;
}

}  // namespace
