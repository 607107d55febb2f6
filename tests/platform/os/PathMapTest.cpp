/*
 * Checks the conversion between backslash paths in Shift-JIS and native UTF-8 paths both ways, the
 * matching of names on disk regardless of case, and the folders read from the environment. The
 * case tests need a real tree in a temporary directory, since the answer is the spelling found
 * there.
 */
#include "platform/os/PathMap.h"

#include <gtest/gtest.h>

#include "platform/os/ShiftJis.h"
#include "support/TempDir.h"

TEST(PathMap, ToNativePath) {
    const std::string hyo = SJIS("表");  // 0x95 0x5C: its trail byte is no separator
    const struct {
        std::string in, out;
    } cases[] = {
        {"cfg\\init.ini", "cfg/init.ini"},
        {"C:\\game\\cfg", "/game/cfg"},
        {"c:data", "data"},
        {"\\home\\u\\" + hyo + "\\x", "/home/u/表/x"},
        {hyo + "\\a", "表/a"},
        {"a/b", "a/b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(os::ToNativePath(c.in), c.out) << c.out;
}

// 表 and ソ both end in 0x5C, so the expected text holds backslash bytes that are no separators, one
// of them last.
TEST(PathMap, FromNativePathKeepsTrailBytes) {
    EXPECT_EQ(os::FromNativePath("/home/u/表/ソ"), "\\home\\u\\" + std::string(SJIS("表")) + "\\" + SJIS("ソ"));
}

TEST(PathMap, ResolveCaseMatchesEachComponent) {
    TempDir dir;
    dir.Write("Data/表Dir/Image.BMP", "x");
    const std::string root = dir.Path();
    EXPECT_EQ(os::ResolveCase(root + "/data/表dir/image.bmp"), root + "/Data/表Dir/Image.BMP");
    EXPECT_EQ(os::ResolveCase(root + "/Data/表Dir/Image.BMP"), root + "/Data/表Dir/Image.BMP");
    // Missing tail components stay as given (a file about to be created).
    EXPECT_EQ(os::ResolveCase(root + "/DATA/new/File.txt"), root + "/Data/new/File.txt");
    EXPECT_EQ(os::ResolveCase(root + "/data/"), root + "/Data/");
    // The ".." stays in the result, and the name after it is matched afresh in the parent.
    EXPECT_EQ(os::ResolveCase(root + "/Data/../data/表DIR/x.bmp"), root + "/Data/../Data/表Dir/x.bmp");
    // Image.BMP is a file, so matching ends there and the rest passes through.
    EXPECT_EQ(os::ResolveCase(root + "/Data/表Dir/IMAGE.bmp/more"), root + "/Data/表Dir/Image.BMP/more");

    ScopedCurrentDirectory cwd(root);
    EXPECT_EQ(os::ResolveCase("DATA/表DIR/image.bmp"), "Data/表Dir/Image.BMP");
    EXPECT_EQ(os::MapPath("data\\" + std::string(SJIS("表")) + "dir\\IMAGE.bmp"), "Data/表Dir/Image.BMP");
}

TEST(PathMap, Folders) {
    TempDir dir;
    {
        ScopedEnv xdg("XDG_DATA_HOME", dir.Path());
        EXPECT_EQ(os::AppDataDirectory(), dir.Path());
    }
    // A relative value is not used; the folder then comes from HOME.
    ScopedEnv xdg("XDG_DATA_HOME", "not/absolute");
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(os::AppDataDirectory(), "/home/someone/.local/share");
    EXPECT_EQ(os::ExecutablePath().front(), '/');
}
