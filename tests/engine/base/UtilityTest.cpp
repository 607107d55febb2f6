/*
 * Checks the helpers for paths, strings, numbers, rectangles, folders and system facts, mostly
 * through tables of input and expected output. Engine strings are Shift-JIS, where the second byte
 * of a character can equal a backslash or a letter, so many cases hold such characters to catch
 * code that goes byte by byte. Tests that touch the disk work in a temporary directory and point
 * the current directory or environment variables at it.
 */
#include "engine/base/Utility.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "support/TempDir.h"
#include "platform/os/ShiftJis.h"

using namespace TovoGameSDK4th::Base::Auxiliary;

namespace {

struct PathCase {
    std::string in;
    std::string expected;
};

}  // namespace

TEST(Utility, RemoveDoubleBackslash) {
    const std::string hyo = SJIS("表");
    // A run of backslashes shrinks to one, but a run at the very start keeps two, so that a server
    // path stays a server path. The character 表 is 0x95 0x5C in Shift-JIS; its second byte must
    // not count as part of a run.
    const PathCase cases[] = {
        {"a\\\\\\b", "a\\b"},
        {"\\\\\\server\\x", "\\\\server\\x"},
        {"x\\\\" + hyo + "\\y", "x\\" + hyo + "\\y"},
        {hyo + "\\\\y", hyo + "\\y"},
        {"a\\", "a\\"},
        {"", ""},
    };
    for (const PathCase& c : cases) EXPECT_EQ(RemoveDoubleBackslash(c.in), c.expected) << c.in;
}

TEST(Utility, GetParentPath) {
    const std::string hyo = SJIS("表");
    // Slashes become backslashes, doubled ones shrink and a trailing one is ignored before the
    // last part is cut. Input with nothing left to cut comes back as it is: a bare drive, a drive
    // root, a single rooted name or a plain name.
    const PathCase cases[] = {
        {"C:\\a\\b", "C:\\a"},
        {"C:\\a\\b\\", "C:\\a"},
        {"C:/a//b", "C:\\a"},
        {"C:\\a", "C:"},
        {"C:\\", "C:\\"},
        {"C:", "C:"},
        {"\\\\server\\share", "\\\\server"},
        {"\\home", "\\home"},
        {"name", "name"},
        {"C:\\" + hyo + "\\x", "C:\\" + hyo},
        {"C:\\a\\" + hyo, "C:\\a"},
    };
    for (const PathCase& c : cases) EXPECT_EQ(GetParentPath(c.in), c.expected) << c.in;
}

TEST(Utility, SplitPathAndFileName) {
    const std::string hyo = SJIS("表");
    // The directory loses its closing backslash except at a drive root, where "C:" alone would
    // mean something else. The extension starts after the last dot, so b.c.bmp gives b.c and bmp.
    // The name 表 alone has no directory, although its last byte is 0x5C.
    struct {
        std::string in, directory, file, name, extension;
    } cases[] = {
        {"C:\\dir\\file.txt", "C:\\dir", "file.txt", "file", "txt"},
        {"C:\\file.txt", "C:\\", "file.txt", "file", "txt"},
        {"\\\\srv\\share\\f", "\\\\srv\\share", "f", "f", ""},
        {"a\\b.c.bmp", "a", "b.c.bmp", "b.c", "bmp"},
        {"dir\\" + hyo + "\\f.bmp", "dir\\" + hyo, "f.bmp", "f", "bmp"},
        {hyo, "", hyo, hyo, ""},
        {"x/y.z", "x/", "y.z", "y", "z"},
    };
    for (const auto& c : cases) {
        // Filled beforehand so that an output left unwritten shows up where the expected part is
        // empty.
        std::string directory = "junk", file = "junk", name = "junk", extension = "junk";
        SplitPath(c.in, &directory, &file);
        SplitFileName(c.in, &name, &extension);
        EXPECT_EQ(directory, c.directory) << c.in;
        EXPECT_EQ(file, c.file) << c.in;
        EXPECT_EQ(name, c.name) << c.in;
        EXPECT_EQ(extension, c.extension) << c.in;
    }
}

TEST(Utility, IsAbsolutePath) {
    EXPECT_TRUE(IsAbsolutePath("C:name"));
    EXPECT_TRUE(IsAbsolutePath("\\\\server"));
    // A path from the root without a drive does not count as absolute here, yet GetFullPath leaves
    // \tmp where it is and does not put the current directory in front.
    EXPECT_FALSE(IsAbsolutePath("\\name"));
    EXPECT_FALSE(IsAbsolutePath("a"));
    EXPECT_FALSE(IsAbsolutePath("cfg\\init.ini"));
}

TEST(Utility, GetFullPath) {
    TempDir dir;
    // Relative inputs below are resolved against this directory, so the results can be compared
    // with its engine spelling in here.
    ScopedCurrentDirectory cwd(dir.Path());
    const std::string here = dir.EnginePath();
    EXPECT_EQ(GetFullPath(""), "");
    EXPECT_EQ(GetFullPath("C:/x//y"), "C:\\x\\y");
    EXPECT_EQ(GetFullPath("cfg\\init.ini"), here + "\\cfg\\init.ini");
    // The "." is dropped and ".." takes b away with it, which leaves a\c.
    EXPECT_EQ(GetFullPath("a/./b\\..\\c"), here + "\\a\\c");
    EXPECT_EQ(GetFullPath("\\tmp\\\\x"), "\\tmp\\x");
    EXPECT_EQ(GetFullPath("\\tmp\\x\\"), "\\tmp\\x\\");
    // A name ending in a character whose second byte is 0x5C gets no separator.
    EXPECT_EQ(GetFullPath(SJIS("\\tmp\\e.表")), SJIS("\\tmp\\e.表"));
    // Too long for the 260-byte limit: empty, never a partial path.
    EXPECT_EQ(GetFullPath(std::string(300, 'a')), "");
    EXPECT_EQ(GetFullPath("C:\\" + std::string(300, 'a')), "");
}

TEST(Utility, Strings) {
    const std::string a = SJIS("ア");    // 0x83 0x41: trail byte 'A'
    const std::string dzi = SJIS("ヂ");  // 0x83 0x61: trail byte 'a'
    // The trail byte 0x41 must not be lowered as if it were the letter A; that would turn one
    // character into another.
    EXPECT_EQ(ToLowerString("ABc" + a), "abc" + a);
    EXPECT_EQ(ToUpperString("abC" + dzi), "ABC" + dzi);
    const std::string so = SJIS("ソ");  // 0x83 0x5C
    EXPECT_EQ(BackslashToSlash("a\\" + so + "\\"), "a/" + so + "/");
    EXPECT_EQ(SlashToBackslash("a/b"), "a\\b");
    // Both carriage returns go, the one before a line feed and the lone one.
    EXPECT_EQ(RemoveCR("a\r\nb\r" + so), "a\nb" + so);
    // One line feed at the end is dropped and no more: "5%\n" gives "5%", while "a\n\n" keeps its
    // first.
    EXPECT_EQ(FormatString("%d%%\n", 5), "5%");
    EXPECT_EQ(FormatString("a\n\n"), "a\n");
    EXPECT_EQ(IntToString(-12), "-12");
    EXPECT_TRUE(IsSJISLeadByte(0x81));
    EXPECT_TRUE(IsSJISLeadByte(0xFC));
    EXPECT_FALSE(IsSJISLeadByte(0xA0));
    EXPECT_FALSE(IsSJISLeadByte(0x5C));
}

TEST(Utility, NumbersFromText) {
    // The leading number counts and the rest is ignored, so 12ab gives 12, and text without a
    // number gives 0. A value too large for an int stops at INT_MAX, while the float keeps its
    // size.
    const struct {
        const char* text;
        int i;
        float f;
    } cases[] = {
        {"", 0, 0.0f},     {"12ab", 12, 12.0f}, {"abc", 0, 0.0f},      {"-5", -5, -5.0f},
        {" 7", 7, 7.0f},   {"1.5x", 1, 1.5f},   {"99999999999", INT_MAX, 99999999999.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringToInt(c.text), c.i) << c.text;
        EXPECT_FLOAT_EQ(StringToFloat(c.text), c.f) << c.text;
    }
}

TEST(Utility, Geometry) {
    const RECT r{10, 20, 30, 40};
    EXPECT_TRUE(IsPointInRect(r, POINT{10, 20}));
    // The left and top edges belong to the rectangle, the right and bottom ones do not: x runs
    // from 10 to 29 and y from 20 to 39.
    EXPECT_TRUE(IsPointInRect(r, POINT{29, 39}));
    EXPECT_FALSE(IsPointInRect(r, POINT{30, 25}));
    EXPECT_FALSE(IsPointInRect(r, POINT{15, 40}));
    EXPECT_TRUE(IsRectIntersect(r, RECT{29, 39, 50, 50}));
    EXPECT_FALSE(IsRectIntersect(r, RECT{30, 20, 50, 50}));
    // Lies inside r but has no width, so there is nothing to share.
    EXPECT_FALSE(IsRectIntersect(r, RECT{15, 25, 15, 30}));
}

TEST(Utility, FoldersAndUserData) {
    TempDir dir;
    ScopedEnv xdg("XDG_DATA_HOME", dir.Path());
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), dir.EnginePath());
    EXPECT_EQ(GetUserDataDirectory(), dir.EnginePath() + "\\Pellow");
    SetUserDataDirectoryNameSource([] { return std::string("Other"); });
    EXPECT_EQ(GetUserDataDirectory(), dir.EnginePath() + "\\Other");
    SetUserDataDirectoryNameSource([] { return std::string(); });
    EXPECT_EQ(GetUserDataDirectory(), dir.EnginePath() + "\\Pellow");
    // Takes the source away again, as it would otherwise stay in force for later tests in this
    // process.
    SetUserDataDirectoryNameSource(nullptr);

    const std::string tree = dir.EnginePath() + "\\a\\" + SJIS("表") + "\\c";
    EXPECT_TRUE(CreateDirectoryTree(tree));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Native("a/表/c")));
    // A tree that already exists counts as success.
    EXPECT_TRUE(CreateDirectoryTree(tree));
    EXPECT_FALSE(CreateDirectoryOne(""));

    {
        // A relative XDG_DATA_HOME is ignored, and the folder is then built from HOME.
        ScopedEnv relative("XDG_DATA_HOME", "relative/path");
        ScopedEnv home("HOME", dir.Path());
        EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), dir.EnginePath() + "\\.local\\share");
    }
}

TEST(Utility, ProgramPathAndSystemFacts) {
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(GetProgramPath(), os::FromNativePath(exe.string()));
    EXPECT_EQ(GetProgramDirectory(), os::FromNativePath(exe.parent_path().string()));
    EXPECT_TRUE(IsWindowsNT());
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int sp = -1;
    EXPECT_EQ(GetWindowsVersionEx(&sp), 12);
    EXPECT_EQ(sp, 0);
    // No window on this thread: DirectDraw is made for the question alone.
    uint32_t total = 7, free = 7;
    EXPECT_TRUE(GetVideoMemorySize(&total, &free));
    EXPECT_EQ(total, 256u * 1024 * 1024);
    EXPECT_LE(free, total);
    int y, mo, d, h, mi, s;
    // Asserted, because the six values are uninitialised if the call fails.
    ASSERT_TRUE(GetLocalDateTime(&y, &mo, &d, &h, &mi, &s));
    EXPECT_GE(y, 2000);
    EXPECT_TRUE(mo >= 1 && mo <= 12 && d >= 1 && d <= 31);
}
