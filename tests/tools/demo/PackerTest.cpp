// Shipping the files: loose, folder archives and single-file archives, all
// found again by the engine's file layer; the manifest of written files.
#include "tools/demo/Packer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DemoFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace demo_test;

// The set has a file for each rule of the plan below, plus cfg\init.ini, which no rule covers. The
// sizes and fill bytes differ, so a lookup that returned the wrong archive entry would show up as
// different bytes.
demo::GameFolder Sample() {
    demo::GameFolder files;
    files.Add("cfg\\init.ini", "AppName X\n");
    files.Add("obj\\a.bmp", std::string(3000, 'a'));
    files.Add("obj\\a.alp", std::string(100, '\xff'));
    files.Add("obj\\b.bmp", "loose b");
    files.Add("obj\\small\\bg\\c.bmp", "small c");
    files.Add("sys\\001.ogg", "decide");
    files.Add("bgm\\bgm_005.ogg", std::string(5000, 'm'));
    return files;
}

// A rule's first field is a path prefix: obj\a takes both a.bmp and a.alp. The last field is the
// archive's path without .pak, left empty where the rule names no folder archive.
const std::vector<demo::PackRule> kPlan = {
    {"obj\\small\\", demo::Shipping::FolderArchive, "obj\\small"},
    {"obj\\a", demo::Shipping::FolderArchive, "obj"},
    {"obj\\b.bmp", demo::Shipping::Loose, ""},
    {"sys\\", demo::Shipping::FolderArchive, "sys"},
    {"bgm\\", demo::Shipping::SingleFileArchive, ""},
};

class Packer : public GameFolderTest {
protected:
    // The tests use relative paths such as "." and "game", so the working folder must be the
    // temporary one before anything is written or loaded.
    void SetUp() override { Enter(m_Dir.Path()); }
    TempDir m_Dir;
};

TEST_F(Packer, EveryFileIsFoundThroughItsArchive) {
    const demo::GameFolder files = Sample();
    demo::GameFolder shipped;
    std::string error;
    ASSERT_TRUE(demo::Pack(files, kPlan, &shipped, &error)) << error;
    std::vector<std::string> names;
    for (const auto& [path, bytes] : shipped.Files()) names.push_back(path);
    // Seven files become six: a.bmp and a.alp share obj.pak, and the uncovered init.ini stays
    // loose. A single-file archive carries the old extension as decimal character codes, o 111, g
    // 103, g 103. The dot sorts before the backslash, which puts obj.pak ahead of obj\b.bmp.
    EXPECT_EQ(names, (std::vector<std::string>{"bgm\\bgm_005111103103.pak", "cfg\\init.ini", "obj.pak",
                                               "obj\\b.bmp", "obj\\small.pak", "sys.pak"}));
    ASSERT_TRUE(demo::WriteGameFolder(shipped, ".", {}, &error)) << error;
    // The loop runs over the original paths, not the shipped ones, so a.bmp has to be found inside
    // obj.pak under its old name.
    for (const auto& [path, bytes] : files.Files()) {
        std::string loaded;
        EXPECT_TRUE(LoadBytes(path, &loaded)) << path;
        EXPECT_TRUE(loaded == bytes) << path;
    }
}

TEST_F(Packer, ImpossiblePlansAreRefused) {
    // The first plan puts obj files into an archive for sys, a folder that does not hold them. The
    // other two produce an archive whose path a file of the set already has.
    const struct {
        std::vector<demo::PackRule> plan;
        const char* extraFile;  // added to the sample (null: none)
        const char* named;      // the path the reason names
    } cases[] = {
        {{{"obj\\", demo::Shipping::FolderArchive, "sys"}}, nullptr, "obj\\a.alp"},
        {{{"obj\\", demo::Shipping::FolderArchive, "obj"}}, "obj.pak", "obj.pak"},
        {{{"bgm\\bgm_005.ogg", demo::Shipping::SingleFileArchive, ""}}, "bgm\\bgm_005111103103.pak", "bgm\\bgm_005111103103.pak"},
    };
    for (const auto& c : cases) {
        demo::GameFolder files = Sample();
        if (c.extraFile) files.Add(c.extraFile, "in the way");
        demo::GameFolder shipped;
        std::string error;
        EXPECT_FALSE(demo::Pack(files, c.plan, &shipped, &error)) << c.named;
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
}

TEST_F(Packer, ManifestRemovesOnlyFilesNoLongerWritten) {
    const fs::path manifest = m_Dir.Native("list.files");
    demo::GameFolder first;
    first.Add("a\\x.txt", "x");
    first.Add("a\\y.txt", "y");
    std::string error;
    ASSERT_TRUE(demo::WriteGameFolder(first, "game", manifest, &error)) << error;
    m_Dir.Write("game/Gloamer", "the program");  // not the generator's
    // Taken between the two writes, so that rewriting y.txt with equal bytes would show as a newer
    // time.
    const auto written = fs::last_write_time("game/a/y.txt");

    demo::GameFolder second;
    second.Add("a\\y.txt", "y");
    second.Add("b.txt", "b");
    ASSERT_TRUE(demo::WriteGameFolder(second, "game", manifest, &error)) << error;
    // x.txt is in the first manifest but not in the second set, so it goes. Gloamer is in neither
    // and has to stay.
    EXPECT_FALSE(fs::exists("game/a/x.txt"));
    EXPECT_EQ(fs::last_write_time("game/a/y.txt"), written);  // same bytes: untouched
    EXPECT_EQ(m_Dir.ReadAll("game/b.txt"), "b");
    EXPECT_EQ(m_Dir.ReadAll("game/Gloamer"), "the program");
    // The manifest now lists the second set alone, with forward slashes and one path per line.
    EXPECT_EQ(m_Dir.ReadAll("list.files"), "a/y.txt\nb.txt\n");
}

}  // namespace
