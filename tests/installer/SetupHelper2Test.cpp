/*
 * Drives the copy worker directly, without the progress dialog: Prepare sets the folders, the file
 * list and the declared total, StartInstall launches the worker, and ServeUntilEnd answers the
 * boxes it asks for until it has ended. The outcome flags and the game folder are checked after
 * the worker has stopped, since the worker is what changes them. The last test calls the
 * free-space query by itself.
 */
#include "InstallerFixture.h"
#include "platform/os/ShiftJis.h"

namespace installer_test {
namespace {

using TovoGameSDK4th::Base::Auxiliary::GetDiskFreeBytes;

class SetupHelper2Test : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        WriteRegistry({GameRecord()});  // any content: the worker only needs the file open
    }

    // The total is declared, not summed from the files, and its default of 1000 is what the
    // free-space cases are measured against. The source folder is relative, so it depends on the
    // current folder the fixture sets.
    void Prepare(TestHelper& helper, const std::vector<std::string>& files, uint64_t total = 1000) {
        helper.SetAppName("Gloamer");
        helper.SetSourceDirectory("GameData");
        helper.SetInstallDirectory(Engine(GameDir()));
        for (const std::string& f : files) helper.m_FileList.push_back(f);
        helper.m_TotalSize = total;
    }

    void Run(TestHelper& helper) {
        // A failed ASSERT leaves Run but not the calling test, which goes on to its own checks.
        ASSERT_TRUE(helper.StartInstall());
        ServeUntilEnd(helper, m_Ui);
    }

    // Done, Error and whether the counter reached the declared total.
    static std::tuple<bool, bool, bool> Outcome(TestHelper& h) {
        return {h.m_Done, h.m_Error, h.m_CopiedSize == h.m_TotalSize};
    }

    UI::CScriptedSetupUI m_Ui;
};

TEST_F(SetupHelper2Test, CopiesAreByteIdenticalWithTheirPermissionBits) {
    struct Case {
        const char* name;
        size_t size;
        fs::perms perms;
    };
    // Sizes around a 16384-byte chunk: nothing, exactly one, one byte over, and 40000, which is
    // two chunks and 7232 bytes. The read-only entry also has an old target to replace.
    const Case cases[] = {
        {"empty", 0, fs::perms::owner_read | fs::perms::owner_write},
        {"one-chunk", 16384, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec},
        {"sub\\two-chunks", 16385, fs::perms::owner_read},
        {"sub\\deeper\\exe", 40000, fs::perms::owner_all | fs::perms::others_exec},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        const fs::path source = SourceDir() / os::ToNativePath(c.name);
        WriteAll(source, Pattern(c.size, static_cast<uint32_t>(c.size)));
        // Set after the writing: an ordinary user could not open a file without the write bit for
        // output.
        fs::permissions(source, c.perms);
        names.push_back(c.name);
    }
    WriteAll(GameDir() / "sub/two-chunks", "old content");  // replaced
    TestHelper helper;
    Prepare(helper, names);
    Run(helper);
    // The copies add up to 72769 bytes against a declared 1000, yet the counter ends at the total:
    // after a success it shows the declared figure, not the bytes copied.
    EXPECT_EQ(Outcome(helper), std::make_tuple(true, false, true));
    EXPECT_TRUE(m_Ui.Boxes().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = GameDir() / os::ToNativePath(c.name);
        EXPECT_EQ(ReadAll(target), Pattern(c.size, static_cast<uint32_t>(c.size)));
        EXPECT_EQ(fs::status(target).permissions(), c.perms);
    }
    EXPECT_EQ(Listing(GameDir()), (std::vector<std::string>{"empty", "one-chunk", "sub", "sub/deeper", "sub/deeper/exe",
                                                             "sub/two-chunks"}));
}

TEST_F(SetupHelper2Test, EmptyListEndsAtOnce) {
    TestHelper helper;
    Prepare(helper, {}, 123);
    Run(helper);
    EXPECT_EQ(Outcome(helper), std::make_tuple(true, false, true));
    EXPECT_EQ(helper.m_CopiedSize, 123u);
}

TEST_F(SetupHelper2Test, EarlyRefusalsTouchNothing) {
    struct Case {
        const char* what;
        uint64_t free;
        bool registryOpen;
        std::string caption;
        std::string text;
    };
    const std::string noSpace = Said(SJIS("容量不足"), "Not enough space", " / ");
    // With the total at 1000, free space of 1000 is too little and 1001 is enough, so the third
    // case can be refused for the closed file alone. An empty text means that the text is not
    // compared.
    const Case cases[] = {
        {"free equals total", 1000, true, noSpace,
         Said(SJIS("インストール先の容量が不足しています。\n十分な容量を確保してから再度インストールを試みてください。"),
              "There is not enough free space where the game is installed.\n"
              "Make room for the patch, then run the installation again.")},
        {"no free-space figure", 0, true, noSpace, ""},
        {"setup information closed", 1001, false, Said(SJIS("エラー"), "Error", " / "),
         Said(SJIS("レジストリファイルがオープンできません。"), "The setup information file cannot be opened.")},
    };
    WriteAll(SourceDir() / "f", "data");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UI::CScriptedSetupUI ui;
        TestHelper helper;
        if (!c.registryOpen) helper.m_SetupInformationFile.Close();
        helper.m_FreeBytes = c.free;
        Prepare(helper, {"f"});
        // Starting succeeds even here: the refusal comes from the worker, as a box.
        ASSERT_TRUE(helper.StartInstall());
        ServeUntilEnd(helper, ui);
        EXPECT_EQ(Outcome(helper), std::make_tuple(false, true, false));
        EXPECT_EQ(helper.m_CopiedSize, 0u);
        ASSERT_EQ(ui.Boxes().size(), 1u);
        EXPECT_EQ(ui.Boxes()[0].caption, c.caption);
        if (!c.text.empty()) {
            EXPECT_EQ(ui.Boxes()[0].text, c.text);
        }
        EXPECT_EQ(ui.Boxes()[0].type, UI::MB_OK | UI::MB_ICONERROR);
        EXPECT_FALSE(fs::exists(GameDir() / "f"));
    }
}

TEST_F(SetupHelper2Test, RetryAfterAReadErrorStartsTheFileAgain) {
    const std::string data = Pattern(50000, 7);
    WriteAll(SourceDir() / "f", data);
    auto failures = std::make_shared<std::atomic<int>>(10);  // every attempt of the first read
    TestHelper helper;
    // The count is shared, so the source opened for the retry finds it used up; with a fresh count
    // for each source the retry would fail again.
    helper.m_SourceFactory = [failures] { return std::make_unique<FailingReadFile>(failures); };
    Prepare(helper, {"f"}, 60000);
    m_Ui.m_Answers = {UI::IDRETRY};
    Run(helper);
    EXPECT_EQ(Outcome(helper), std::make_tuple(true, false, true));
    ASSERT_EQ(Captions(m_Ui), std::vector<std::string>{"ReadFileError"});
    EXPECT_EQ(m_Ui.Boxes()[0].text, FileError("GameData\\f", SJIS("ファイル読み込みに失敗しました。[Error::ReadFile]"),
                                              "The file could not be read. [Error::ReadFile]", "Input/output error"));
    EXPECT_EQ(m_Ui.Boxes()[0].type, UI::MB_RETRYCANCEL | UI::MB_ICONERROR);
    EXPECT_EQ(ReadAll(GameDir() / "f"), data);
    EXPECT_EQ(Listing(GameDir()), std::vector<std::string>{"f"});
}

TEST_F(SetupHelper2Test, StoppingWhileABoxWaitsEndsTheWorker) {
    TestHelper helper;
    Prepare(helper, {"missing"});
    ASSERT_TRUE(helper.StartInstall());
    CSetupHelper2::MessageBoxRequest box;
    while (!helper.TakeMessageBoxRequest(&box)) std::this_thread::yield();
    EXPECT_EQ(box.caption, "FileLoadError");
    helper.Stop();  // never answered: the worker takes it as Cancel
    EXPECT_FALSE(helper.IsRunning());
    EXPECT_TRUE(helper.m_Error);
}

// A source that asks its worker to stop at its first read.
class StoppingFile : public TovoGameSDK4th::Base::File::CFileWin32 {
public:
    explicit StoppingFile(CSetupHelper2& helper) : m_Helper(helper) {}

protected:
    ssize_t RawRead(void* buffer, size_t n) override {
        // RequestStop and not Stop, because this runs on the worker itself, and Stop returns with
        // the worker ended. The read still succeeds, so the stop has to be noticed apart from read
        // errors.
        m_Helper.RequestStop();
        return CFileWin32::RawRead(buffer, n);
    }

private:
    CSetupHelper2& m_Helper;
};

TEST_F(SetupHelper2Test, StopDuringTheLastFileIsNoSuccessAndKeepsTheOldFile) {
    WriteAll(SourceDir() / "f", Pattern(40000, 3));
    WriteAll(GameDir() / "f", "old");
    TestHelper helper;
    helper.m_SourceFactory = [&helper] { return std::make_unique<StoppingFile>(helper); };
    Prepare(helper, {"f"});
    Run(helper);
    // Done and a full counter do not mean success: a stopped run has both, and m_Error is what
    // tells it apart. The refused runs above leave Done false.
    EXPECT_EQ(Outcome(helper), std::make_tuple(true, true, true));
    EXPECT_EQ(ReadAll(GameDir() / "f"), "old");
    EXPECT_EQ(Listing(GameDir()), std::vector<std::string>{"f"});
}

TEST_F(SetupHelper2Test, FreeSpaceIsThatOfTheFolderFileSystem) {
    // The figure depends on the machine, so above zero is all that can be asked. A missing folder
    // gives 0, which the worker treats as too little space.
    EXPECT_GT(GetDiskFreeBytes(Engine(GameDir())), 0u);
    EXPECT_EQ(GetDiskFreeBytes(Engine(GameDir() / "missing")), 0u);
    EXPECT_EQ(GetDiskFreeBytes(""), 0u);
}

}  // namespace
}  // namespace installer_test
