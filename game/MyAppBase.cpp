#include "game/MyAppBase.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "engine/base/AppInitializer.h"
#include "engine/base/DebugLog.h"
#include "engine/base/Mutex.h"
#include "engine/base/ProgramResources.h"
#include "engine/base/Singleton.h"
#include "engine/base/SingleApp.h"
#include "engine/base/ThreadManager.h"
#include "engine/base/Window.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/scenario/ScriptToolInterface.h"
#include "engine/sound/DirectSound.h"
#include "game/App.h"
#include "platform/gdi/Gdi.h"
#include "platform/os/DebugConsole.h"
#include "platform/os/ShiftJis.h"
#include "platform/os/StopSignal.h"
#include "platform/window/WinUser.h"
#include "platform/window/Window.h"

using namespace TovoGameSDK4th::Base;
using AppFrame::GetInitializerScript;

namespace {

// What the program itself tells the player in a message box: said in
// English as well, and in English alone where no face covers Japanese (the
// warning below, a start-up that cannot go on, the second instance); then
// the system's own words on it (`detail`), when there are any.
int Tell(HWND owner, const char* japanese, const char* english, const char* japaneseCaption, const char* englishCaption,
         UINT type, const std::string& detail = "") {
    std::string text = window::BoxText(japanese, english);
    if (!detail.empty()) text += "\n\n" + detail;
    return MessageBoxA(owner, text.c_str(), window::BoxText(japaneseCaption, englishCaption, " / ").c_str(), type);
}

// Without a face that covers Japanese every line of the game's text would be
// empty boxes: the player is told once, at the start.
void WarnWithoutJapaneseFont(HWND owner) {
    if (gdi::HasJapaneseFace()) return;
    DebugLog("%s", SJIS("CMyAppBase::MainLoop() 日本語のフォントが見つかりません"));
    Tell(owner, SJIS("日本語のフォントが見つかりません。\n文字が正しく表示されません。"),
         "No font for Japanese was found: the game's text will not show correctly.\n"
         "Install a Japanese font (IPA Gothic or Noto Sans CJK, for example) and start the game again.",
         SJIS("フォントがありません"), "No Japanese font", MB_OK | MB_ICONWARNING);
}

}  // namespace

CMyAppBase::~CMyAppBase() {
    RequestStop();
    Stop();
}

void CMyAppBase::MainLoop() {
    if (IFrameObserver* observer = CApp::GetFrameObserver()) observer->OnAppThread();
    WarnWithoutJapaneseFont(GetHWnd());
    // On the heap: the frame object's system data take a good part of the
    // thread's fixed stack, which the frames below need.
    const auto app = std::make_unique<CApp>();
    // Without a device nothing can be shown: the game ends at once and the
    // entry tells the player why.
    Graphics::Graphics3D::CD3DDevice* device = app->GetDrawFrame()->GetDevice();
    if (device == nullptr || device->GetD3DDevice() == nullptr) {
        DebugLog("%s", SJIS("CMyAppBase::MainLoop() 描画デバイスを作れませんでした"));
        m_HadDevice = false;
        if (IFrameObserver* observer = CApp::GetFrameObserver()) observer->OnLoopEnd();
        return;
    }
    app->Run();
}

void CMyAppBase::SetupWindowInfo(AppFrame::CWindowInfo& info) {
    info.m_Title = GetInitializerScript().GetString("WindowTitle");
    const SIZE size = AppFrame::GetWindowSizeSetting();
    info.m_Width = size.cx;
    info.m_Height = size.cy;
    info.m_Style |= WS_MAXIMIZEBOX;
    info.m_Class.hIcon = LoadIconA(info.m_Class.hInstance, "ICO_00");
    info.m_Class.hIconSm = info.m_Class.hIcon;
}

bool CMyAppBase::ConfirmClose() {
    return Tell(GetHWnd(), SJIS("ゲームを終了します。\nよろしいですか？"), "Quit the game?", SJIS("終了確認"), "Quit",
                MB_YESNO | MB_ICONINFORMATION) == IDYES;
}

namespace {

// The C runtime's generator feeds the staff roll: seeded once, before anything runs.
void SeedRuntimeRandom() {
    static std::once_flag once;
    Thread::CCriticalLock lock(Thread::GetSingletonLock());
    std::call_once(once, [] { std::srand(58931); });
}

// Start-up cannot go on: the player is told why (a message box; unattended,
// standard error), with what stood in the way when it is known (`why`), and
// the log keeps the reason.  Where the log file could not be opened (its
// folder may be what stands in the way) the line goes to standard error
// instead.  The program's exit status.
int FailStartup(const char* reason, const char* english, const std::string& why = "") {
    const std::string line = std::string("GameMain() ") + reason + (why.empty() ? "" : " " + why);
    DebugLog("%s", line.c_str());
    if (!IsLogFileEnabled()) os::OutputDebugString(line + "\n");
    Tell(nullptr, reason, english, SJIS("起動エラー"), "Start-up error", MB_OK | MB_ICONERROR, why);
    return 1;
}

// A window of no size can be neither seen nor closed.  A size larger than
// the display shows is held to it, told in the log.
bool HasWindowSize() {
    const SIZE size = AppFrame::GetWindowSizeSetting();
    GetInitializerScript().ReportHeld();
    return size.cx > 0 && size.cy > 0;
}

// Another instance of the game runs for this user: the player is told and
// this one ends with a failure status.  The log file is the running
// instance's: the line goes to the error output.
int RefuseSecondInstance() {
    os::OutputDebugString(SJIS("GameMain() ゲームは既に起動しています\n"));
    const std::string title = GetInitializerScript().GetString("WindowTitle");
    MessageBoxA(nullptr, window::BoxText(SJIS("ゲームは既に起動しています。"), "The game is already running.").c_str(),
                title.c_str(), MB_OK | MB_ICONINFORMATION);
    Thread::CThreadManager::GetInstance()->StopAll();
    return 1;
}

// The game's own lock, named by "AppName": held in the user data folder's
// save folder, which every instance that writes these saves reaches
// whatever its environment, and in the session's place.  1 only when this
// instance holds both.
int LockInstance(Thread::CMutex& userData, Thread::CMutex& session) {
    const std::string name = GetInitializerScript().GetString("AppName");
    const int made = userData.CreateInUserData(name.c_str());
    return made == Thread::CMutex::kCreated ? session.Create(name.c_str()) : made;
}

// Without the lock a second instance could not be told from this one: the
// game does not run.  Told once the log file is on (it may not be: the
// folder that cannot hold the lock may not hold the log either), the reason
// with it.
int RefuseWithoutLock(const Thread::CMutex& userData, const Thread::CMutex& session) {
    return FailStartup(SJIS("ゲームの二重起動を防ぐロックを取れないため、ゲームを起動できません。"),
                       "The lock that keeps the game from running twice could not be taken: the game cannot start.",
                       os::Utf8ToSjis(userData.GetFailure() + session.GetFailure()));
}

// No window was made.  Asked to end before it was (its display may never
// have answered), the game ends as asked, with nothing to tell; else the
// player is told why.
int EndWithoutWindow() {
    if (const int signal = os::TakeStopSignal()) {
        DebugLog(SJIS("GameMain() ウィンドウを作る前に終了のシグナルを受けました[%d]"), signal);
        return 0;
    }
    return FailStartup(SJIS("ウィンドウを作れませんでした。"),
                       "The game's window could not be made: the game cannot start.", window::StartupFailure());
}

}  // namespace

int GameMain(const char* commandLine) {
    SeedRuntimeRandom();
    AppFrame::CAppInitializer initializer(nullptr, nullptr, commandLine, 1);
    DuruZudo::CScriptToolHelper::GetInstance()->CheckToolMode();
    AppFrame::RegisterProgramIcons();
    AppFrame::CSingleApp single;
    if (!single.IsFirstInstance()) return RefuseSecondInstance();
    Sound::CDirectSoundConfig().SetGlobalFocus(false);
    Thread::CMutex mutex, userDataMutex;
    const int locked = LockInstance(userDataMutex, mutex);
    if (locked == Thread::CMutex::kAlreadyExists) return RefuseSecondInstance();
    EnableLogFile();
    if (locked == Thread::CMutex::kFailed) return RefuseWithoutLock(userDataMutex, mutex);
    if (GetInitializerScript().GetInt("DebugMode") != 0) ShowDebugWindow();
    DebugLogInDebugMode("%s", SJIS("F1:フラグ一覧出力"));
    if (!GetInitializerScript().IsRead())
        return FailStartup(SJIS("cfg\\init.ini がないか読めないため、ゲームを起動できません。"),
                           "cfg\\init.ini is missing or cannot be read: the game cannot start.");
    if (!HasWindowSize())
        return FailStartup(SJIS("cfg\\init.ini に画面の大きさがないため、ゲームを起動できません。"),
                           "cfg\\init.ini gives no window size: the game cannot start.");
    bool shown = false, drawn = false;
    {
        CMyAppBase app;
        shown = app.Run();
        Thread::CThreadManager::GetInstance()->WaitAll();
        drawn = app.HadDevice();
    }
    if (!shown) return EndWithoutWindow();
    if (!drawn)
        return FailStartup(SJIS("画面を描くデバイスを作れないため、ゲームを起動できません。"),
                           "No device to draw the game's screen could be made: the game cannot start.");
    return 0;
}
