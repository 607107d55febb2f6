/*
 * Runs the whole patch setup through RunPatchSetup, with a scripted user interface and real copies
 * in a temporary tree, and checks what the user is shown, the exit code and what is left on disk.
 * The fixture lays out the source files and an information record; the tests then disturb a
 * condition, such as a missing file or a refused destination, and script the answers. A worker
 * copies while the calling thread shows the dialog and the boxes, so boxes, texts and events are
 * recorded and compared once the run has returned. GatedSourceFile and SlowDialog hold the two
 * threads to the order a test needs.
 */
#include <algorithm>
#include <chrono>
#include <thread>

#include "InstallerFixture.h"
#include "engine/base/Utility.h"
#include "installer/PatchSetup.h"
#include "platform/os/ShiftJis.h"

namespace installer_test {
namespace {

using TovoGameSDK4th::Base::Auxiliary::FormatString;
using UI::RunPatchSetup;

std::string Title() { return Said(SJIS("Gloamer修正パッチ"), "Gloamer patch", " / "); }
std::string ErrorCaption() { return Said(SJIS("エラー"), "Error", " / "); }
std::string NotInstalled() { return Said(SJIS("Gloamerがインストールされていません。"), "Gloamer is not installed."); }

std::string Copying(const std::string& sourcePath) {
    return Said(FormatString(SJIS("%sをコピー中"), sourcePath.c_str()), "Copying " + sourcePath, " / ");
}

// A source whose first read waits until the dialog shows that file, so every
// "…をコピー中" line is seen whatever the speed of the two threads.
class GatedSourceFile : public TovoGameSDK4th::Base::File::CFileWin32 {
public:
    GatedSourceFile(const UI::CScriptedSetupUI& ui, const std::string* currentPath) : m_Ui(ui), m_Path(currentPath) {}

protected:
    // Runs on the worker, so the wait holds back the copy until the line has been recorded. The
    // path is read through the pointer here, not at construction, so it is the one the worker has
    // set by then. A wait that comes back false leaves m_Seen false, and the next read waits
    // again.
    ssize_t RawRead(void* buffer, size_t n) override {
        if (!m_Seen) m_Seen = m_Ui.WaitForText(Copying(*m_Path));
        return CFileWin32::RawRead(buffer, n);
    }

private:
    // Borrowed, like m_Path: the fixture and the helper must outlive the source files that the
    // factory hands out.
    const UI::CScriptedSetupUI& m_Ui;
    const std::string* m_Path;
    bool m_Seen = false;
};

class PatchSetupTest : public InstallerTest {
protected:
    // The order counts: the expected texts and the uninstall section name the files in it.
    const std::vector<std::string> kNames = {"Gloamer", "obj/small.pak", "obj/c_000_013.alp", "obj/c_000_013.bmp"};

    void SetUp() override {
        InstallerTest::SetUp();
        // Matched to kNames by index, so a new name needs a size here too. They lie around 16384:
        // that size exactly, one byte more, one larger and one far smaller.
        const size_t sizes[] = {20000, 16385, 300, 16384};
        for (size_t i = 0; i < kNames.size(); ++i) {
            WriteAll(SourceDir() / kNames[i], Pattern(sizes[i], static_cast<uint32_t>(i + 1)));
        }
        // Mode 0755, so that the permission check in ExpectPatchInstalled has execute bits to
        // lose.
        fs::permissions(SourceDir() / "Gloamer", fs::perms::owner_all | fs::perms::group_read |
                                                     fs::perms::group_exec | fs::perms::others_read |
                                                     fs::perms::others_exec);
        WriteRegistry({GameRecord()});
    }

    int Run(TestHelper& helper) { return RunPatchSetup(m_Ui, helper); }
    int Run() {
        TestHelper helper;
        return Run(helper);
    }

    // Compares with the source as it is at the time of the call, so a removed source file must be
    // back by then.
    void ExpectPatchInstalled() {
        for (const std::string& name : kNames) {
            SCOPED_TRACE(name);
            EXPECT_EQ(ReadAll(GameDir() / name), ReadAll(SourceDir() / name));
            EXPECT_EQ(fs::status(GameDir() / name).permissions(), fs::status(SourceDir() / name).permissions());
        }
    }

    std::string Native(const std::string& relative) const { return (GameDir() / relative).string(); }

    // The bytes one successful run adds to uninstall.ini, with CRLF line ends and native paths.
    // The list names uninstall.ini itself, and obj comes before the game folder that holds it.
    std::string PatchSection() const {
        std::string s = "#AppName,Gloamer\r\n#UninstallFile\r\n";
        for (const char* n : {"Gloamer", "obj/small.pak", "obj/c_000_013.alp", "obj/c_000_013.bmp", "uninstall.ini"}) {
            s += Native(n) + "\r\n";
        }
        return s + "##\r\n#UninstallDirectory\r\n" + Native("obj") + "\r\n" + GameDir().string() + "\r\n##\r\n";
    }

    UI::CScriptedSetupUI m_Ui;
};

TEST_F(PatchSetupTest, SuccessfulRunShowsEveryStepAndRecordsThePatch) {
    WriteAll(GameDir() / "uninstall.ini", "#AppName,Base\r\n##\r\n");
    WriteAll(GameDir() / "Gloamer", "old program");
    TestHelper helper;
    helper.m_FreeBytes = UI::kDeclaredTotal + 1;  // one byte more than declared is enough
    const std::string* current = &helper.m_CurrentSourcePath;  // read by the worker itself
    helper.m_SourceFactory = [this, current] { return std::make_unique<GatedSourceFile>(m_Ui, current); };
    m_Ui.m_Answers = {UI::IDOK};

    EXPECT_EQ(Run(helper), UI::kExitSuccess);

    const auto boxes = m_Ui.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text,
              Said(SJIS("Gloamer修正パッチを実行します。\nセットアップを行う前に、全てのアプリケーションを終了してください。"),
                   "The Gloamer patch will now be installed.\nClose every other application before the setup goes on."));
    EXPECT_EQ(boxes[0].caption, Title());
    EXPECT_EQ(boxes[0].type, UI::MB_OKCANCEL | UI::MB_ICONINFORMATION);
    EXPECT_EQ(boxes[1].text, Said(SJIS("セットアップは正常に終了しました。"), "The setup has finished."));
    EXPECT_EQ(boxes[1].caption, Title());
    EXPECT_EQ(boxes[1].type, UI::MB_OK | UI::MB_ICONINFORMATION);
    // No owner: by now the progress dialog has been destroyed, as the frame below shows.
    EXPECT_EQ(boxes[1].owner, nullptr);

    EXPECT_EQ(m_Ui.Texts(), (std::vector<std::string>{Said(SJIS("インストール準備中"), "Preparing the installation", " / "),
                                                       Copying("GameData\\Gloamer"),
                                                       Copying("GameData\\obj\\small.pak"),
                                                       Copying("GameData\\obj\\c_000_013.alp"),
                                                       Copying("GameData\\obj\\c_000_013.bmp")}));
    // The dialog's life, and a bar that only moves forward.
    std::vector<std::string> frame;
    // Each position must exceed the one before, so sending 0 or repeating a value such as 40 fails
    // here.
    int lastPos = 0;
    for (const std::string& e : m_Ui.Events()) {
        if (e.rfind("pos:", 0) == 0) {
            const int pos = std::stoi(e.substr(4));
            EXPECT_GT(pos, lastPos);
            EXPECT_LE(pos, 100);
            lastPos = pos;
        } else if (e.rfind("text:", 0) != 0) {
            frame.push_back(e);
        }
    }
    // What is left once texts and positions are taken out: the dialog is created after the
    // confirmation and is gone before the closing box.
    EXPECT_EQ(frame, (std::vector<std::string>{"box:" + std::string(Title()), "create", "show", "destroy",
                                               "box:" + std::string(Title())}));

    ExpectPatchInstalled();
    EXPECT_EQ(ReadAll(GameDir() / "uninstall.ini"), "#AppName,Base\r\n##\r\n" + PatchSection());
    EXPECT_EQ(Listing(GameDir()), (std::vector<std::string>{"Gloamer", "obj", "obj/c_000_013.alp",
                                                             "obj/c_000_013.bmp", "obj/small.pak", "uninstall.ini"}));
}

// Runs that must end without touching the game folder. The cases share it, so the last check of
// each also gives the next one an empty start.
TEST_F(PatchSetupTest, EarlyExits) {
    struct Case {
        const char* what;
        std::vector<Record> records;
        std::deque<int> answers;
        uint64_t free;
        std::vector<std::string> captions;
        bool dialog;
        int status;
    };
    const Record game = GameRecord();
    Record gone = game;
    // Each broken record spoils one field and keeps the other valid: here the install folder still
    // exists, below the check path does.
    gone.checkPath = (m_Root / "gone").string();
    Record empty = game;
    empty.installDirectory = "";
    const uint64_t total = UI::kDeclaredTotal;
    // The space comparison is strict: free space equal to the total is refused, while the
    // successful run above passes with one byte more.
    const Case cases[] = {
        {"no record", {}, {}, ~0ull, {ErrorCaption()}, false, UI::kExitFailure},
        {"missing check path", {gone}, {}, ~0ull, {ErrorCaption()}, false, UI::kExitFailure},
        {"empty install folder", {empty}, {}, ~0ull, {ErrorCaption()}, false, UI::kExitFailure},
        {"cancel at the confirmation", {game}, {UI::IDCANCEL}, ~0ull, {Title()}, false, UI::kExitSuccess},
        {"free space equal to the total", {game}, {UI::IDOK}, total,
         {Title(), Said(SJIS("容量不足"), "Not enough space", " / ")}, true, UI::kExitFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRegistry(c.records);
        UI::CScriptedSetupUI ui;
        ui.m_Answers = c.answers;
        TestHelper helper;
        helper.m_FreeBytes = c.free;
        EXPECT_EQ(RunPatchSetup(ui, helper), c.status);
        EXPECT_EQ(Captions(ui), c.captions);
        // Picks the cases refused before the confirmation. The cancelled run also has a single
        // caption but exits with success, and the space case shows two boxes.
        if (c.captions.size() == 1 && c.status == UI::kExitFailure) {
            EXPECT_EQ(ui.Boxes()[0].text, NotInstalled());
            EXPECT_EQ(ui.Boxes()[0].type, UI::MB_OK | UI::MB_ICONERROR);
        }
        const auto events = ui.Events();
        // Free space is checked by the worker, after the dialog is up, so that case alone creates
        // a dialog, which must also be destroyed once.
        EXPECT_EQ(std::count(events.begin(), events.end(), "create"), c.dialog ? 1 : 0);
        EXPECT_EQ(std::count(events.begin(), events.end(), "destroy"), c.dialog ? 1 : 0);
        EXPECT_TRUE(fs::is_empty(GameDir()));
    }
}

TEST_F(PatchSetupTest, MissingSourceThenRetryCompletesTheRun) {
    const fs::path pak = SourceDir() / "obj/small.pak";
    const std::string data = ReadAll(pak);
    fs::remove(pak);
    m_Ui.m_Answers = {UI::IDOK};
    const std::thread::id mainThread = std::this_thread::get_id();
    // Returning 0 leaves the answer to m_Answers, which holds the OK of the confirmation; the load
    // error is answered here with Retry, after the file is back.
    m_Ui.m_OnBox = [&](const UI::CScriptedSetupUI::BoxCall& box) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);  // the worker's boxes too
        if (box.caption != "FileLoadError") return 0;
        WriteAll(pak, data);  // the user puts the file back, then retries
        return UI::IDRETRY;
    };
    EXPECT_EQ(Run(), UI::kExitSuccess);
    EXPECT_EQ(Captions(m_Ui), (std::vector<std::string>{Title(), "FileLoadError", Title()}));
    const auto box = m_Ui.Boxes()[1];
    EXPECT_EQ(box.text, FileError("GameData\\obj\\small.pak", SJIS("ファイル読み込みに失敗しました。[Error::CreateFile]"),
                                  "The file could not be opened. [Error::CreateFile]", "No such file or directory"));
    EXPECT_EQ(box.type, UI::MB_RETRYCANCEL | UI::MB_ICONERROR);
    EXPECT_NE(box.owner, nullptr);  // owned by the progress dialog
    ExpectPatchInstalled();
    EXPECT_EQ(ReadAll(GameDir() / "uninstall.ini"), PatchSection());
}

// A dialog slow between two looks at the worker, as a loaded machine makes
// it: the worker names its first file and asks about it in one gap.
class SlowDialog : public UI::CScriptedSetupUI {
public:
    void Pump() override { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
};

// The line of the file a box speaks of is shown before the box, and stays
// shown when the answer ends the run.
TEST_F(PatchSetupTest, FileABoxSpeaksOfIsShownBeforeTheBox) {
    fs::remove(SourceDir() / "Gloamer");
    SlowDialog ui;
    ui.m_Answers = {UI::IDOK, UI::IDCANCEL};
    TestHelper helper;
    EXPECT_EQ(RunPatchSetup(ui, helper), UI::kExitFailure);
    const std::vector<std::string> events = ui.Events();
    const auto line = std::find(events.begin(), events.end(), "text:" + Copying("GameData\\Gloamer"));
    const auto box = std::find(events.begin(), events.end(), "box:FileLoadError");
    // Needed before the comparison: with no box recorded, any line found would count as earlier
    // than events.end(). A missing line is caught by the comparison itself, as line is then the
    // end.
    ASSERT_NE(box, events.end());
    EXPECT_LT(line, box) << ::testing::PrintToString(events);
}

TEST_F(PatchSetupTest, ReadErrorThenCancelKeepsTheOldFile) {
    WriteAll(GameDir() / "Gloamer", "old program");
    TestHelper helper;
    // Far more failures than the worker uses up before it asks, so the read is still failing when
    // Cancel is answered.
    auto failures = std::make_shared<std::atomic<int>>(1000);
    helper.m_SourceFactory = [failures] { return std::make_unique<FailingReadFile>(failures); };
    m_Ui.m_Answers = {UI::IDOK, UI::IDCANCEL};
    EXPECT_EQ(Run(helper), UI::kExitFailure);
    EXPECT_EQ(Captions(m_Ui), (std::vector<std::string>{Title(), "ReadFileError"}));
    EXPECT_EQ(ReadAll(GameDir() / "Gloamer"), "old program");
    EXPECT_EQ(Listing(GameDir()), (std::vector<std::string>{"Gloamer"}));  // no temporary file, no uninstall.ini
    const auto events = m_Ui.Events();
    EXPECT_EQ(events.back(), "destroy");
}

TEST_F(PatchSetupTest, RefusedDestinationIsReportedWithTheSystemText) {
    // A plain file named obj makes the path below it impossible to create. Gloamer lies outside
    // obj and is copied before the error.
    WriteAll(GameDir() / "obj", "a file where a folder belongs");
    m_Ui.m_Answers = {UI::IDOK, UI::IDCANCEL};
    EXPECT_EQ(Run(), UI::kExitFailure);
    EXPECT_EQ(Captions(m_Ui), (std::vector<std::string>{Title(), "FileCreateError"}));
    EXPECT_EQ(m_Ui.Boxes()[1].text,
              FileError("GameData\\obj\\small.pak", SJIS("ファイル読み込みに失敗しました。[Error::CreateFile]"),
                        "The file could not be opened. [Error::CreateFile]", "Not a directory"));
    // Files copied before the cancel stay; nothing is recorded.
    EXPECT_EQ(ReadAll(GameDir() / "Gloamer"), ReadAll(SourceDir() / "Gloamer"));
    EXPECT_FALSE(fs::exists(GameDir() / "uninstall.ini"));
}

TEST_F(PatchSetupTest, UnwritableUninstallListIsAnErrorNotASuccess) {
    // A folder in the way fails even for root, whom plain permission bits would not stop.
    fs::create_directories(GameDir() / "uninstall.ini");  // cannot be opened as a file
    m_Ui.m_Answers = {UI::IDOK};
    EXPECT_EQ(Run(), UI::kExitFailure);
    EXPECT_EQ(Captions(m_Ui), (std::vector<std::string>{Title(), "WriteFileError"}));
    // The list lies in the game folder, so the box gives its full path in engine form instead of
    // one under GameData.
    EXPECT_EQ(m_Ui.Boxes()[1].text,
              FileError(Engine(GameDir() / "uninstall.ini"), SJIS("ファイル書き込みに失敗しました。[Error::WriteFile]"),
                        "The file could not be written. [Error::WriteFile]", "Is a directory"));
    EXPECT_EQ(m_Ui.Boxes()[1].type, UI::MB_OK | UI::MB_ICONERROR);
    // The list is written after the copies, which stay in place when it fails.
    ExpectPatchInstalled();
}

TEST_F(PatchSetupTest, ThreadThatCannotStartIsReported) {
    TestHelper helper;
    helper.m_FailStart = true;
    m_Ui.m_Answers = {UI::IDOK};
    EXPECT_EQ(Run(helper), UI::kExitFailure);
    EXPECT_EQ(Captions(m_Ui), (std::vector<std::string>{Title(), ErrorCaption()}));
    EXPECT_EQ(m_Ui.Boxes()[1].text,
              Said(SJIS("インストールを開始できませんでした。"), "The installation could not be started."));
    const auto events = m_Ui.Events();
    // The dialog is already up when the worker fails to start, so this path has to take it down as
    // well.
    EXPECT_EQ(std::count(events.begin(), events.end(), "destroy"), 1);
    EXPECT_TRUE(fs::is_empty(GameDir()));
}

}  // namespace
}  // namespace installer_test
