// The application window, the debug window and the quit question on a real
// display.  Skipped unless
// GLOAM_DISPLAY_TEST names a folder for screenshots; run it under a virtual
// display, for example
//   GLOAM_DISPLAY_TEST=/tmp/shots xvfb-run -s "-screen 0 1024x768x24"
//   build/debug/tests/test_engine_base --gtest_filter=AppDisplay*
// and look at the pictures and window trees it leaves there.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/base/AppBase.h"
#include "engine/base/AppInitializer.h"
#include "engine/base/DebugLog.h"
#include "engine/base/DebugWindow.h"
#include "engine/base/ThreadManager.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/Window.h"

namespace {

using namespace TovoGameSDK4th::Base;
using namespace TovoGameSDK4th::Base::AppFrame;

class SettingsApp : public CGameAppBase {
public:
    explicit SettingsApp(const CInitializerScript& settings) : m_Settings(settings) {}
    ~SettingsApp() override {
        RequestStop();
        Stop();
    }

protected:
    void SetupWindowInfo(CWindowInfo& info) override {
        info.m_Title = m_Settings.GetString("WindowTitle");
        info.m_Width = m_Settings.GetInt("WindowWidth");
        info.m_Height = m_Settings.GetInt("WindowHeight");
        info.m_Class.hIcon = LoadIconA(GetInstanceHandle(), "ICO_00");
    }

private:
    const CInitializerScript& m_Settings;
};

// The game's quit question, as its application asks it.
class QuittingApp : public CGameAppBase {
public:
    ~QuittingApp() override {
        RequestStop();
        Stop();
    }
    std::atomic<bool> asking{false};

protected:
    void SetupWindowInfo(CWindowInfo& info) override {
        info.m_Title = SJIS("終了確認のテスト");
        info.m_Width = 640;
        info.m_Height = 480;
    }
    bool ConfirmClose() override {
        asking = true;
        return MessageBoxA(GetHWnd(), SJIS("ゲームを終了します。\nよろしいですか？"), SJIS("終了確認"),
                           MB_YESNO | MB_ICONINFORMATION) == IDYES;
    }
};

// Ends the helper programs this process started (the message box's dialog
// program), each by its own id.
void EndChildProcesses() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        for (pid_t pid; children >> pid;) kill(pid, SIGTERM);
    }
}

class AppDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* folder = std::getenv("GLOAM_DISPLAY_TEST");
        if (!folder || !*folder) GTEST_SKIP() << "no display test folder";
        folder_ = folder;
        ASSERT_TRUE(window::Startup(window::Backend::kSdl));
        ASSERT_FALSE(window::IsHeadless());
    }
    void TearDown() override { window::Shutdown(); }

    // Lets the display catch up (real windows; run by hand, not a timing test).
    static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }
    // A screenshot and the window tree; returns the tree.
    std::string Shot(const std::string& name) {
        const std::string base = folder_ + "/" + name;
        EXPECT_EQ(std::system(("import -window root '" + base + ".png'").c_str()), 0);
        EXPECT_EQ(std::system(("xwininfo -root -tree > '" + base + ".txt'").c_str()), 0);
        std::ifstream in(base + ".txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string folder_;
};

TEST_F(AppDisplayTest, WindowTakesTheSettingsAndGoesFullScreen) {
    window::AddIconResource("ICO_00", window::Picture{32, 32, std::vector<uint32_t>(32 * 32, 0x3366CC)});
    CInitializerScript settings;
    settings.Add("WindowTitle", SJIS("グロウム テスト"));
    settings.Add("WindowWidth", "640");
    settings.Add("WindowHeight", "480");
    Thread::CThreadManager threads;
    SettingsApp app(settings);
    app.SetAppThreadManager(&threads);
    ASSERT_TRUE(app.Run());
    Settle();
    const std::string windowed = Shot("app-windowed");
    EXPECT_NE(windowed.find("グロウム テスト"), std::string::npos);
    EXPECT_NE(windowed.find("640x480"), std::string::npos);

    PostMessageA(app.GetHWnd(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);  // the maximise box: full screen
    Settle();
    EXPECT_TRUE(app.GetWindow()->IsFullScreen());
    Shot("app-fullscreen");
    app.CloseNoConfirm();
    threads.WaitAll();
}

TEST_F(AppDisplayTest, DebugWindowListsJapaneseLogLines) {
    Thread::CThreadManager threads;
    CDebugWindow debug;
    debug.SetAppThreadManager(&threads);
    CDebugWindow* previous = CDebugWindow::SetInstance(&debug);
    ShowDebugWindow();
    ASSERT_NE(debug.GetHWnd(), nullptr);
    DebugLog("%s", SJIS("デバッグ表示のテストを始めます"));
    DebugLog("CFile::Load() %s", SJIS("ファイルが見つかりません：画像\\背景０１.bmp"));
    DebugLog("%s", SJIS("音声を再生しました（ボイス０１２３）"));
    Settle();
    const std::string tree = Shot("debug-window");
    EXPECT_NE(tree.find("デバッグ表示"), std::string::npos);
    debug.OnShutdown();
    debug.Stop();
    CDebugWindow::SetInstance(previous);
}

TEST_F(AppDisplayTest, QuitQuestionAsksInJapanese) {
    Thread::CThreadManager threads;
    QuittingApp app;
    app.SetAppThreadManager(&threads);
    ASSERT_TRUE(app.Run());
    Settle();
    app.Close();
    for (int i = 0; i < 20 && !app.asking; ++i) Settle();
    ASSERT_TRUE(app.asking);
    Settle();
    Settle();
    Shot("quit-question");
    // The box waits for a person: its dialog program is ended instead, which
    // answers it unattended (yes), and the application ends.
    EndChildProcesses();
    threads.WaitAll();
    EXPECT_FALSE(app.IsRunning());
}

}  // namespace
