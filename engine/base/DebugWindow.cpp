#include "engine/base/DebugWindow.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "engine/base/Utility.h"
#include "platform/os/DebugConsole.h"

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

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

LocalTime Now() {
    LocalTime t;
    GetLocalDateTime(&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second);
    return t;
}

bool IsRunHeader(const std::string& line) { return line.size() > 5 && line.compare(0, 4, "### ") == 0; }

}  // namespace

CDebugWindow* CDebugWindow::GetInstance() {
    if (CDebugWindow* installed = g_InstalledWindow.load()) return installed;
    if (g_ProcessWindowGone.load()) return nullptr;
    // Made by the first line or by start-up, so it dies after everything made
    // later: lines logged by other objects' destructors still arrive.
    struct Holder {
        CDebugWindow window;
        ~Holder() { g_ProcessWindowGone = true; }
    };
    static Holder holder;
    return &holder.window;
}

CDebugWindow* CDebugWindow::SetInstance(CDebugWindow* window) { return g_InstalledWindow.exchange(window); }

// The folders are taken by EnableLogFile: reading the setting here could log,
// and a line logged while the process's instance is being made would come
// back into its construction.
CDebugWindow::CDebugWindow() = default;

CDebugWindow::~CDebugWindow() {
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
    char buffer[2048];
    snprintf(buffer, 1024, "%s", line);
    const size_t n = strlen(buffer);
    if (n > 0 && buffer[n - 1] == '\n') buffer[n - 1] = '\0';

    Thread::CCriticalLock lock(m_Lock);
    if (m_WindowEnabled) {
        RunWindowIfMissing();
        AddWindowLine(buffer);
    }
    if (!m_LogEnabled) return;
    OpenLogFile();
    if (!m_LogEnabled) return;
    os::OutputDebugString(std::string(buffer) + "\r\n");
    WriteLine(buffer);
}

void CDebugWindow::ShowWindow() {
    m_WindowEnabled = true;
    RunWindowIfMissing();
}

void CDebugWindow::Clear() {
    if (!m_WindowEnabled) return;
    Thread::CCriticalLock lock(m_Lock);
    RunWindowIfMissing();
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
    m_LogFile.Close();
    CreateDirectoryTree(m_UserDataDirectory);
    m_LogFile.Create(m_LogPath, false);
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
