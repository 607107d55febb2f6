/*
 * Tests the lookup of an installed program in the per-user setup information file, from the choice
 * of its folder to the decoding of its records. The cases set environment variables or write the
 * file, as records or as raw bytes, and then look a name up through a helper made for that one
 * lookup. The environment decides where the file lies, so it has to be set before the helper is
 * made.
 */
#include <pwd.h>

#include "InstallerFixture.h"
#include "installer/SetupInformation.h"

namespace installer_test {
namespace {

using TovoGameSDK4th::Base::Auxiliary::GetSetupInformationFolder;
using TovoGameSDK4th::Base::Auxiliary::GetSetupUserDataBase;
using TovoGameSDK4th::Base::Auxiliary::HandOverToInvokingUser;
using TovoGameSDK4th::Base::Auxiliary::MissingFolders;
using TovoGameSDK4th::Base::File::CFileWin32;

class SetupInformationTest : public InstallerTest {
protected:
    // The record found for "Gloamer", or nothing.
    std::optional<CSetupInformation> Find(const std::string& name = "Gloamer") {
        TestHelper helper;
        CSetupInformation out;
        // A lookup that fails must leave the caller's record alone; this marker shows whether it
        // wrote to it.
        out.m_Extra = "untouched";
        const bool found = helper.FindSetupInformation(name, out);
        if (!found) {
            EXPECT_EQ(out.m_Extra, "untouched");
            return std::nullopt;
        }
        return out;
    }

    std::string Existing(const std::string& name) {
        const fs::path p = m_Root / name;
        WriteAll(p, "x");
        return p.string();
    }
};

// Reads the password database rather than HOME, which the test below points at m_Root; empty if
// the user has no entry.
std::string CurrentUserHome() {
    const passwd* user = getpwuid(getuid());
    return user ? user->pw_dir : "";
}

TEST_F(SetupInformationTest, UserDataBaseFollowsTheInvokingUser) {
    EXPECT_EQ(GetSetupUserDataBase(), (m_Root / "data").string());
    setenv("XDG_DATA_HOME", "relative", 1);
    setenv("HOME", m_Root.c_str(), 1);
    EXPECT_EQ(GetSetupUserDataBase(), (m_Root / ".local/share").string());

    // Run through sudo or pkexec: the invoking user's folder, not root's.
    setenv("SUDO_USER", getpwuid(getuid())->pw_name, 1);
    // HOME still names m_Root here, so the match shows that the user's own entry is used instead.
    EXPECT_EQ(GetSetupUserDataBase(), CurrentUserHome() + "/.local/share");
    unsetenv("SUDO_USER");
    setenv("PKEXEC_UID", std::to_string(getuid()).c_str(), 1);
    EXPECT_EQ(GetSetupUserDataBase(), CurrentUserHome() + "/.local/share");
    // Must not be read as 12. A bad user id, like the unknown name below, yields an empty base and
    // no fallback to HOME.
    setenv("PKEXEC_UID", "12x", 1);
    EXPECT_EQ(GetSetupUserDataBase(), "");
    unsetenv("PKEXEC_UID");
    setenv("SUDO_USER", "no-such-user-of-gloamsetup", 1);
    EXPECT_EQ(GetSetupUserDataBase(), "");
    EXPECT_EQ(GetSetupInformationFolder(), "");
}

TEST_F(SetupInformationTest, NoBaseFolderMeansNoFileAnywhere) {
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    TestHelper helper;
    EXPECT_FALSE(helper.m_SetupInformationFile.IsOpen());
    CSetupInformation out;
    EXPECT_FALSE(helper.FindSetupInformation("Gloamer", out));
    EXPECT_FALSE(fs::exists("/Pellow"));
    EXPECT_FALSE(fs::exists(ProgramDir() / "Pellow"));
}

// A lookup is enough to create the file, with zero bytes and not even a record count in it.
TEST_F(SetupInformationTest, MissingFileIsCreatedEmptyAndStays) {
    EXPECT_FALSE(Find());
    EXPECT_TRUE(fs::is_regular_file(RegistryPath()));
    EXPECT_EQ(fs::file_size(RegistryPath()), 0u);
    EXPECT_EQ(GetSetupInformationFolder(), Engine(RegistryPath().parent_path()));
}

TEST_F(SetupInformationTest, FirstRecordWithAnExistingCheckPathAndExactNameWins) {
    const std::string here = Existing("here");
    const std::string folder = (m_Root / "program").string();  // a folder counts
    struct Case {
        const char* what;
        std::vector<Record> records;
        const char* expectedExtra;  // nullptr: not found
    };
    // Fields are name, install folder, check path, extra and flag. In the first case "/a" has the
    // right name but its check path was never made, so the search goes on to "second". An empty
    // install folder does not rule a record out; an empty check path does.
    const Case cases[] = {
        {"missing check path skipped",
         {{"Gloamer", "/a", (m_Root / "gone").string(), "first", 0}, {"Gloamer", "/b", here, "second", 0}},
         "second"},
        {"earliest of two wins", {{"Gloamer", "/a", here, "first", 0}, {"Gloamer", "/b", here, "second", 0}}, "first"},
        {"case differs", {{"gloamer", "/a", here, "first", 0}}, nullptr},
        {"empty install folder still returned", {{"Gloamer", "", here, "empty", 0}}, "empty"},
        {"folder as check path", {{"Other", "/a", here, "x", 0}, {"Gloamer", "/b", folder, "folder", 0}}, "folder"},
        {"empty check path", {{"Gloamer", "/a", "", "x", 0}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRegistry(c.records);
        const auto found = Find();
        ASSERT_EQ(found.has_value(), c.expectedExtra != nullptr);
        if (found) {
            EXPECT_EQ(found->m_Extra, c.expectedExtra);
        }
    }
}

TEST_F(SetupInformationTest, RecordFieldsAreDecodedAndPathsTakeEngineForm) {
    const std::string here = Existing("dir/check");
    // Written with slashes and in UTF-8, the paths come back with backslashes and in Shift-JIS,
    // the closing separator kept; the flag 7 comes back as true.
    WriteRegistry({{"Gloamer", "/opt/ゲーム/", here, "extra", 7}});
    const auto found = Find();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->m_Name, "Gloamer");
    EXPECT_EQ(found->m_InstallDirectory, os::Utf8ToSjis("\\opt\\ゲーム\\"));
    EXPECT_EQ(found->m_CheckPath, Engine(here));
    EXPECT_EQ(found->m_Extra, "extra");
    EXPECT_TRUE(found->m_Flag);
}

TEST_F(SetupInformationTest, DamagedFilesEndTheListWithoutCrashing) {
    const std::string here = Existing("here");
    const std::string good = EncodeRecord({"Gloamer", "/g", here, "good", 0});
    // Longer than the name slot, so no NUL ends it there. The reader has to stop at the slot's
    // end, which makes the name 260 letters long and not 300.
    const std::string noNul = EncodeRecord({std::string(300, 'A'), "/g", here, "long", 0});
    struct Case {
        const char* what;
        std::string bytes;
        std::string name;
        const char* expectedExtra;
    };
    // The count is an upper limit: 0xFFFFFFFF with one record behind it gives that record and then
    // ends, while 0 hides a record that does follow. A record cut short is dropped, but a whole
    // one before it still counts.
    const Case cases[] = {
        {"huge count, one record", EncodeCount(0xFFFFFFFFu) + good, "Gloamer", "good"},
        {"record cut short", EncodeCount(2) + good + good.substr(0, 500), "Gloamer", "good"},
        {"only a cut record", EncodeCount(1) + good.substr(0, 1043), "Gloamer", nullptr},
        {"count cut short", std::string("\x01\x00", 2), "Gloamer", nullptr},
        {"count zero, record follows", EncodeCount(0) + good, "Gloamer", nullptr},
        {"name slot without NUL", EncodeCount(1) + noNul, std::string(260, 'A'), "long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(RegistryPath(), c.bytes);
        const auto found = Find(c.name);
        ASSERT_EQ(found.has_value(), c.expectedExtra != nullptr);
        if (found) {
            EXPECT_EQ(found->m_Extra, c.expectedExtra);
        }
    }
}

TEST_F(SetupInformationTest, FoldersMadeForTheInvokingUserAreHandedOver) {
    const fs::path base = m_Root / "data";
    // Asked before the folders are made, it lists the outermost first and leaves out m_Root, which
    // exists; the closing slash adds no entry.
    EXPECT_EQ(MissingFolders((base / "Pellow/SetupInformation/").string()),
              (std::vector<std::string>{base.string(), (base / "Pellow").string(), (base / "Pellow/SetupInformation").string()}));
    EXPECT_TRUE(MissingFolders(m_Root.string()).empty());

    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root and the user nobody";
    WriteAll(base / "made", "x");
    // Made like the other file but not handed over: it shows that only the path passed in changes
    // owner, and that its permissions stay as they were.
    WriteAll(base / "kept", "x");
    setenv("PKEXEC_UID", std::to_string(nobody->pw_uid).c_str(), 1);
    HandOverToInvokingUser({(base / "made").string()});
    EXPECT_EQ(fs::status(base / "made").permissions(), fs::status(base / "kept").permissions());
    struct stat made, kept;
    ASSERT_EQ(stat((base / "made").c_str(), &made), 0);
    ASSERT_EQ(stat((base / "kept").c_str(), &kept), 0);
    EXPECT_EQ(made.st_uid, nobody->pw_uid);
    EXPECT_EQ(kept.st_uid, geteuid());
}

TEST_F(SetupInformationTest, FileHeldByAnotherProgramCannotBeOpened) {
    WriteRegistry({GameRecord()});
    CFileWin32 other;
    // The open handle alone makes the lookup fail. The record is found again after Close, so this
    // Create left the contents in place.
    ASSERT_TRUE(other.Create(Engine(RegistryPath()), false));
    EXPECT_FALSE(Find());
    other.Close();
    EXPECT_TRUE(Find());
}

}  // namespace
}  // namespace installer_test
