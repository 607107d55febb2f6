#include "engine/base/DebugWindow.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "engine/base/AppIntervalTimer.h"
#include "engine/base/DebugLog.h"
#include "engine/base/InitializerRegistry.h"
#include "engine/base/Utility.h"
#include "platform/os/DebugConsole.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base {

using Auxiliary::CreateDirectoryTree;
using Auxiliary::FormatString;
using Auxiliary::GetLocalDateTime;
using Auxiliary::GetUserDataDirectory;
using Auxiliary::RemoveDoubleBackslash;

namespace {

constexpr int kKeptRuns = 10;
std::atomic<bool> g_ProcessWindowGone{false};
std::atomic<CDebugWindow*> g_InstalledWindow{nullptr};
std::atomic<CDebugWindow*> g_ProcessWindow{nullptr};

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

LocalTime Now() {
    LocalTime t;
    GetLocalDateTime(&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second);
    return t;
}

// The debug windows alive: the shut-down callback of one that is gone (a
// test's own) must not reach it.
struct LiveWindows {
    std::mutex mutex;
    std::set<CDebugWindow*> windows;
};

LiveWindows& Live() {
    static LiveWindows live;
    return live;
}

class ShutdownCallback : public Template::function_callback_v {
public:
    explicit ShutdownCallback(CDebugWindow* window) : m_Window(window) {}
    void Invoke() override {
        LiveWindows& live = Live();
        std::lock_guard lock(live.mutex);
        if (live.windows.count(m_Window) != 0) m_Window->OnShutdown();
    }

private:
    CDebugWindow* m_Window;
};

// Made once the process's window runs, so it dies before the window layer and
// the thread list that window's threads use: the threads end while both are
// whole.  The window object itself dies last, with the end line of the log.
struct StopThreadsAtExit {
    ~StopThreadsAtExit() {
        if (CDebugWindow* window = g_ProcessWindow.load()) window->StopThreads();
    }
};

bool IsRunHeader(const std::string& line) { return line.size() > 5 && line.compare(0, 4, "### ") == 0; }

}  // namespace

std::vector<std::string> SplitLogLine(std::string_view text) {
    std::vector<std::string> lines;
    do {
        size_t cut = 0;
        while (cut < text.size()) {
            const size_t length = os::IsSjisLeadByte(static_cast<uint8_t>(text[cut])) ? 2 : 1;
            if (cut + length > kMaxLogLine) break;
            cut += length;
        }
        cut = std::min(cut, text.size());
        lines.emplace_back(text.substr(0, cut));
        text.remove_prefix(cut);
    } while (!text.empty());
    return lines;
}

CDebugWindow* CDebugWindow::GetInstance() {
    if (CDebugWindow* installed = g_InstalledWindow.load()) return installed;
    if (g_ProcessWindowGone.load()) return nullptr;
    // Made by the first line or by start-up, so it dies after everything made
    // later: lines logged by other objects' destructors still arrive.
    struct Holder {
        CDebugWindow window;
        Holder() { g_ProcessWindow = &window; }
        ~Holder() {
            g_ProcessWindow = nullptr;
            g_ProcessWindowGone = true;
        }
    };
    static Holder holder;
    return &holder.window;
}

CDebugWindow* CDebugWindow::SetInstance(CDebugWindow* window) { return g_InstalledWindow.exchange(window); }

// The folders are taken by EnableLogFile: reading the setting here could log,
// and a line logged while the process's instance is being made would come
// back into its construction.
CDebugWindow::CDebugWindow() {
    SetStopAllThreads(false);
    {
        LiveWindows& live = Live();
        std::lock_guard lock(live.mutex);
        live.windows.insert(this);
    }
    AppFrame::AddShutdownCallback(new ShutdownCallback(this));
}

CDebugWindow::~CDebugWindow() {
    {
        LiveWindows& live = Live();
        std::lock_guard lock(live.mutex);
        live.windows.erase(this);
    }
    // The thread ends while this object is whole: its loop calls into it.
    StopThreads();
    if (m_LogFile.IsOpen()) {
        const LocalTime t = Now();
        WriteLine(FormatString(" ---------end of process %04d/%02d/%02d %02d:%02d:%02d--------- ", t.year,
                               t.month, t.day, t.hour, t.minute, t.second));
        WriteLine("");
    }
    m_LogFile.Close();
}

std::string CDebugWindow::UserDataFile(const char* name) const {
    return RemoveDoubleBackslash(m_UserDataDirectory + "\\" + name);
}

void CDebugWindow::Output(const char* line) {
    std::string_view text(line);
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    // Started outside the lock: the window's thread may log while it starts.
    if (m_WindowEnabled) RunWindowIfMissing();
    Thread::CCriticalLock lock(m_Lock);
    // A text longer than a line holds goes on in the lines after it, each
    // cut between two characters: nothing of it is lost.
    for (const std::string& piece : SplitLogLine(text)) _OutputLine(piece);
}

void CDebugWindow::_OutputLine(const std::string& line) {
    if (m_WindowEnabled) AddWindowLine(line.c_str());
    if (!m_LogEnabled) return;
    OpenLogFile();
    if (!m_LogEnabled) return;
    os::OutputDebugString(line + "\r\n");
    WriteLine(line);
}

void CDebugWindow::OnShutdown() {
    // Without a window a close would go to the calling thread's own queue.
    if (GetHWnd() != nullptr) CloseNoConfirm();
    Quit();
}

void CDebugWindow::StopThreads() {
    std::lock_guard run(m_RunMutex);
    m_RunRefused = true;
    Thread::CThread::RequestStop();
    Thread::CThread::Stop();
    if (Thread::IThread* timer = AppFrame::GetIntervalTimerThread(m_IntervalTimer)) timer->Stop();
    DeleteWindowObject();
}

void CDebugWindow::SetupWindowInfo(AppFrame::CWindowInfo& info) {
    info.m_ClassName = "LISTBOX";
    info.m_Title = SJIS("デバッグ表示");
    info.m_Style = 0x10EF0100;  // visible, caption, scroll bar, system menu, frame, boxes; no integral height
    info.m_X = 0;
    info.m_Y = 0;
    info.m_Width = 300;
    info.m_Height = 150;
    info.m_Center = false;
}

void CDebugWindow::RunWindowIfMissing() {
    // Lines of the window's own thread, and of any thread while another one
    // starts the window, do not wait for it: the starter waits for the window,
    // whose creation may need them.
    if (GetThreadId() == Thread::GetCurrentThreadId()) return;
    std::unique_lock run(m_RunMutex, std::try_to_lock);
    if (!run.owns_lock() || m_RunRefused || GetWindow() != nullptr) return;
    // A window that could not be made is not tried again for every line.
    m_RunRefused = !Run();
    if (m_RunRefused || this != g_ProcessWindow.load()) return;
    static StopThreadsAtExit stopAtExit;
}

void CDebugWindow::AddWindowLine(const char* line) {
    HWND listBox = GetHWnd();
    if (listBox == nullptr) return;
    SendMessageA(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    const LRESULT count = SendMessageA(listBox, LB_GETCOUNT, 0, 0);
    if (count != LB_ERR) SendMessageA(listBox, LB_SETCURSEL, static_cast<WPARAM>(count - 1), 0);
}

void CDebugWindow::ResetWindowLines() {
    HWND listBox = GetHWnd();
    if (listBox != nullptr) SendMessageA(listBox, LB_RESETCONTENT, 0, 0);
}

void CDebugWindow::ShowWindow() {
    {
        std::lock_guard run(m_RunMutex);
        if (GetWindow() == nullptr) m_RunRefused = false;  // asked for again: try once more
    }
    m_WindowEnabled = true;
    RunWindowIfMissing();
}

void CDebugWindow::Clear() {
    if (!m_WindowEnabled) return;
    RunWindowIfMissing();
    Thread::CCriticalLock lock(m_Lock);
    ResetWindowLines();
}

void CDebugWindow::EnableLogFile() {
    Thread::CCriticalLock lock(m_Lock);
    if (!m_LogFile.IsOpen()) {
        m_UserDataDirectory = GetUserDataDirectory();
        m_LogPath = UserDataFile("log.txt");
    }
    m_LogEnabled = true;
    OpenLogFile();
}

void CDebugWindow::WriteLine(const std::string& text) {
    if (!m_LogFile.IsOpen()) return;
    const std::string block = text + "\r\n";
    m_LogFile.Write(block.data(), static_cast<uint32_t>(block.size()), 1);
}

void CDebugWindow::CutToLastRuns(File::CScriptReader& reader, int headers) {
    const std::string backupPath = UserDataFile("backup_log.txt");
    File::CFile backup;
    if (!backup.Create(backupPath, true)) return;  // keep the long log rather than lose it
    reader.SeekLine(0);
    int counter = headers + 1;
    bool written = true;
    std::string line;
    while (reader.ReadLine(&line)) {
        if (IsRunHeader(line)) --counter;
        if (counter > kKeptRuns) continue;
        line += "\r\n";
        written = written && backup.Write(line.data(), static_cast<uint32_t>(line.size()), 1) == 1;
    }
    backup.Close();
    // One rename replaces the log: it is never missing, whatever fails.
    if (written) Auxiliary::MoveFileReplace(backupPath, m_LogPath);
}

void CDebugWindow::OpenLogFile() {
    if (!m_LogEnabled || m_LogFile.IsOpen()) return;
    m_LogEnabled = false;  // lines logged while opening must not come back here
    File::CScriptReader reader;
    reader.SetUnbounded();  // the log is the program's own: every run header counts
    if (reader.Load(m_LogPath)) {
        int headers = 0;
        std::string field;
        while (reader.Read(1, &field)) {
            if (field == "###") ++headers;
        }
        if (headers > kKeptRuns) CutToLastRuns(reader, headers);
        if (!m_LogFile.Create(m_LogPath, false)) return;
    } else {
        CreateDirectoryTree(m_UserDataDirectory);
        if (!m_LogFile.Create(m_LogPath, true)) return;
    }
    m_LogEnabled = true;
    const LocalTime t = Now();
    WriteLine(FormatString("### --------------%04d/%02d/%02d %02d:%02d:%02d-------------- ###", t.year, t.month,
                           t.day, t.hour, t.minute, t.second));
}

}  // namespace TovoGameSDK4th::Base
