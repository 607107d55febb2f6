/*
 * Tests the uninstall list that an installation leaves in the game folder: which files and folders
 * are recorded, in what order, and the exact bytes written. The application name, install folder
 * and file list are set first; StartInstall then derives the uninstall lists, and
 * WriteUninstallIni appends them to the file as one section, adding the list file itself. Engine
 * paths go in with backslashes, and the section holds native ones.
 */
#include "InstallerFixture.h"
#include "platform/os/ShiftJis.h"

namespace installer_test {
namespace {

class UninstallListTest : public InstallerTest {
protected:
    // A helper set up for the game folder, its worker never started.
    void Prepare(TestHelper& helper, const std::string& installDirectory, const std::vector<std::string>& files) {
        // Makes StartInstall return false without a worker, yet the uninstall lists are filled by
        // then, which is what these cases need.
        helper.m_FailStart = true;
        helper.SetAppName("Gloamer");
        helper.SetInstallDirectory(installDirectory);
        for (const std::string& f : files) helper.m_FileList.push_back(f);
        EXPECT_FALSE(helper.StartInstall());
    }

    std::string Native(const std::string& relative) const { return (GameDir() / relative).string(); }

    // The section a run of the patch's four files appends.
    std::string PatchSection() const {
        // Three of the files lie in obj, but the folder is named once, and before the game folder
        // that holds it, so that removal in list order takes the inner folder first.
        return "#AppName,Gloamer\r\n#UninstallFile\r\n" + Native("Gloamer") + "\r\n" + Native("obj/small.pak") + "\r\n" +
               Native("obj/c_000_013.alp") + "\r\n" + Native("obj/c_000_013.bmp") + "\r\n" + Native("uninstall.ini") +
               "\r\n##\r\n#UninstallDirectory\r\n" + Native("obj") + "\r\n" + GameDir().string() + "\r\n##\r\n";
    }

    const std::vector<std::string> kPatch = {"Gloamer", "obj\\small.pak", "obj\\c_000_013.alp", "obj\\c_000_013.bmp"};
};

TEST_F(UninstallListTest, SectionIsAppendedAfterWhatTheFileHeld) {
    struct Case {
        const char* what;
        bool exists;
        std::string before;
    };
    // Nothing is put between old and new: after "tail" the section starts on the same line, as
    // "tail#AppName,Gloamer".
    const Case cases[] = {
        {"no file yet", false, ""},
        {"last line ends with CR LF", true, "#AppName,Old\r\n##\r\n"},
        {"no final line break", true, "tail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(GameDir() / "uninstall.ini");
        if (c.exists) WriteAll(GameDir() / "uninstall.ini", c.before);
        TestHelper helper;
        Prepare(helper, Engine(GameDir()), kPatch);
        ASSERT_TRUE(helper.WriteUninstallIni("uninstall.ini"));
        EXPECT_EQ(ReadAll(GameDir() / "uninstall.ini"), c.before + PatchSection());
    }
}

TEST_F(UninstallListTest, RunningTwiceAppendsTheSameSectionAgain) {
    for (int run = 0; run < 2; ++run) {
        TestHelper helper;
        Prepare(helper, Engine(GameDir()) + "\\", kPatch);  // a trailing backslash doubles nothing
        ASSERT_TRUE(helper.WriteUninstallIni("uninstall.ini"));
    }
    EXPECT_EQ(ReadAll(GameDir() / "uninstall.ini"), PatchSection() + PatchSection());
}

TEST_F(UninstallListTest, EmptyListsStillNameTheListFile) {
    // StartInstall is not called, so both lists are empty; the folder heading and its closing mark
    // are written all the same.
    TestHelper helper;
    helper.SetAppName("Gloamer");
    helper.SetInstallDirectory(Engine(GameDir()));
    ASSERT_TRUE(helper.WriteUninstallIni("uninstall.ini"));
    EXPECT_EQ(ReadAll(GameDir() / "uninstall.ini"),
              "#AppName,Gloamer\r\n#UninstallFile\r\n" + Native("uninstall.ini") + "\r\n##\r\n#UninstallDirectory\r\n##\r\n");
}

TEST_F(UninstallListTest, ListsKeepInsertionOrderWithoutDuplicates) {
    TestHelper helper;
    helper.AddUninstallFile("\\a");
    helper.AddUninstallFile("\\b");
    helper.AddUninstallFile("\\a");
    EXPECT_TRUE(helper.AddUninstallDirectory("\\d"));
    EXPECT_FALSE(helper.AddUninstallDirectory("\\d"));
    EXPECT_EQ(helper.m_UninstallFileList, (std::vector<std::string>{"\\a", "\\b"}));
    EXPECT_EQ(helper.m_UninstallDirectoryList, (std::vector<std::string>{"\\d"}));
}

TEST_F(UninstallListTest, FoldersAreListedDeepestFirstAndTheWalkAlwaysEnds) {
    struct Case {
        const char* what;
        std::string installDirectory;
        std::vector<std::string> files;
        std::vector<std::string> folders;
    };
    // In the first case "a\b\f" gives "\g\a\b", "\g\a" and "\g"; "a\g" and "h" lead only to
    // folders already listed, and the empty name adds none.
    const Case cases[] = {
        {"nested", "\\g", {"a\\b\\f", "a\\g", "", "h"}, {"\\g\\a\\b", "\\g\\a", "\\g"}},
        // Stored as "\g\": no folder equals it, the walk stops at the top.
        {"two trailing backslashes", "\\g\\\\", {"a\\f"}, {"\\g\\a", "\\g", "\\g\\"}},
        {"relative install folder", "g", {"a\\f"}, {"g\\a", "g"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHelper helper;
        Prepare(helper, c.installDirectory, c.files);
        EXPECT_EQ(helper.m_UninstallDirectoryList, c.folders);
    }
}

TEST_F(UninstallListTest, SettersDropOneTrailingBackslash) {
    TestHelper helper;
    helper.SetInstallDirectory("C:\\Game\\");
    EXPECT_EQ(helper.m_InstallDirectory, "C:\\Game");
    EXPECT_EQ(helper.GetInstallPath("obj\\small.pak"), "C:\\Game\\obj\\small.pak");
    // Only one backslash goes, so one stays in the stored folder; GetInstallPath then adds no
    // second one, and both spellings give the same path.
    helper.SetInstallDirectory("C:\\Game\\\\");
    EXPECT_EQ(helper.m_InstallDirectory, "C:\\Game\\");
    EXPECT_EQ(helper.GetInstallPath("obj\\small.pak"), "C:\\Game\\obj\\small.pak");
    // An empty folder has no last character to look at and must stay empty.
    helper.SetSourceDirectory("");
    EXPECT_EQ(helper.m_SourceDirectory, "");
    helper.SetSourceDirectory("GameData");
    EXPECT_EQ(helper.GetSourcePath("Gloamer"), "GameData\\Gloamer");
}

}  // namespace
}  // namespace installer_test
