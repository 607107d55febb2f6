// The real GloamSetup, headless (its boxes and its progress on standard
// output), under a font set-up of its own: without a face that covers
// Japanese everything it writes is English alone; with one, both languages.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "InstallerFixture.h"
#include "installer/PatchSetup.h"
#include "tests/support/FontSetup.h"

extern char** environ;

namespace installer_test {
namespace {

struct SetupRun {
    int exitStatus = -1;  // -1 when it did not end by itself
    std::string output;   // standard output (UTF-8)
};

// The program with `answers` on its standard input and, in its environment,
// the fonts of `fontSetup`; killed after two minutes.
SetupRun RunSetup(const std::string& answers, const std::string& fontSetup, const TempDir& work) {
    work.Write("answers.txt", answers);
    std::vector<std::string> entries = {"FONTCONFIG_FILE=" + fontSetup, "GLOAM_HEADLESS=1"};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("FONTCONFIG_FILE=", 0) != 0 && entry.rfind("GLOAM_HEADLESS=", 0) != 0) entries.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, work.Native("answers.txt").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, work.Native("out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, work.Native("err.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = GLOAM_SETUP_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&files);
    SetupRun run;
    if (spawned != 0) return run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.output = work.ReadAll("out.txt");
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    run.output = work.ReadAll("out.txt");
    return run;
}

bool AllAscii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

class SetupProgramTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        installed = gloam::testing::InstalledFonts::Find();
        if (installed.latin.empty() || installed.japanese.empty())
            GTEST_SKIP() << "DejaVu Sans or IPA Gothic is missing";
        latinOnly = gloam::testing::WriteFontSetup(latinFonts, {installed.latin});
        withJapanese = gloam::testing::WriteFontSetup(japaneseFonts, {installed.latin, installed.japanese});
    }

    gloam::testing::InstalledFonts installed;
    TempDir latinFonts, japaneseFonts, work;
    std::string latinOnly, withJapanese;
};

// Each box and line the program writes on its way: the game not installed;
// the question; and, answered OK, the progress and the box of a patch file
// that cannot be opened (there is no "GameData" beside the program), whose
// retry the end of the input cancels.
TEST_F(SetupProgramTest, WithoutAJapaneseFaceEverythingItSaysIsInEnglish) {
    struct Case {
        const char* what;
        bool recorded;  // the game in the setup information
        const char* answers;
        int exitStatus;
        std::vector<const char*> said;
    };
    const Case cases[] = {
        {"not installed", false, "", UI::kExitFailure, {"[Error]", "Gloamer is not installed.", "[o] OK"}},
        {"cancelled",
         true,
         "c\n",
         UI::kExitSuccess,
         {"[Gloamer patch]", "The Gloamer patch will now be installed.", "[o] OK  [c] Cancel"}},
        {"no patch files",
         true,
         "o\n",
         UI::kExitFailure,
         {"[Installing]", "Preparing the installation", "Copying GameData\\Gloamer", "[FileLoadError]",
          "GameData\\Gloamer\nThe file could not be opened. [Error::CreateFile]\nWindowsError:",
          "[r] Retry  [c] Cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRegistry(c.recorded ? std::vector<Record>{GameRecord()} : std::vector<Record>{});
        const SetupRun run = RunSetup(c.answers, latinOnly, work);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_TRUE(AllAscii(run.output)) << run.output;
        for (const char* said : c.said)
            EXPECT_NE(run.output.find(said), std::string::npos) << said << "\n" << run.output;
    }
}

// With a face for Japanese the same box says it in both languages.
TEST_F(SetupProgramTest, WithAJapaneseFaceItSaysItInBothLanguages) {
    WriteRegistry({});
    const SetupRun run = RunSetup("", withJapanese, work);
    EXPECT_EQ(run.exitStatus, UI::kExitFailure);
    EXPECT_NE(run.output.find("[エラー / Error]\nGloamerがインストールされていません。\n\nGloamer is not installed.\n"),
              std::string::npos)
        << run.output;
}

}  // namespace
}  // namespace installer_test
