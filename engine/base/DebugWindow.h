// The sink of the debug log: "log.txt" in the user data folder (the last ten
// runs), the debugger output and, in debug mode, the debug window's list.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/AppBase.h"
#include "engine/base/CriticalSection.h"
#include "engine/base/File.h"
#include "engine/base/ScriptReader.h"

namespace TovoGameSDK4th::Base {

// The text of one log line, cut into lines of at most kMaxLogLine bytes, each
// cut between two characters (a double-byte character stays whole).
std::vector<std::string> SplitLogLine(std::string_view text);

// An application of its own: a list box window on its own thread, made by
// the first line shown while the window is enabled.
class CDebugWindow : public AppFrame::CAppBase {
public:
    // The process-wide instance, made on first use and destroyed at exit
    // (null once it is gone).
    static CDebugWindow* GetInstance();
    // Puts another instance in the place of the process-wide one (tests);
    // null restores it.  Returns the instance installed before.
    static CDebugWindow* SetInstance(CDebugWindow* window);

    // Tests make their own instances.
    CDebugWindow();
    ~CDebugWindow() override;
    CDebugWindow(const CDebugWindow&) = delete;
    CDebugWindow& operator=(const CDebugWindow&) = delete;

    // One finished line to every output (see DebugOutput); a longer one goes
    // on in as many lines as it takes.
    void Output(const char* line);
    void ShowWindow();
    // Takes the user data folder anew while the log is not open yet (the
    // "UserDataDirectory" setting may have been read since), then opens it.
    void EnableLogFile();
    void Clear();
    bool IsWindowEnabled() const { return m_WindowEnabled; }
    bool IsLogEnabled() const { return m_LogEnabled; }
    const std::string& GetLogPath() const { return m_LogPath; }

    // Opens "log.txt" once per run, cutting it to the last 10 runs first, and
    // writes the run header.
    void OpenLogFile();
    // Appends text + "\r\n" to the open file in one unbuffered write: the
    // line is with the system before the next one comes, so a process that
    // dies loses none of its lines, and the file stays open for the next.
    void WriteLine(const std::string& text);

    // The shut-down callback: closes the window without a question and ends
    // the thread.
    void OnShutdown();
    // Ends the window's thread and its timer's thread, waits for both and
    // deletes the window object; the window is not started again.
    void StopThreads();

protected:
    void SetupWindowInfo(AppFrame::CWindowInfo& info) override;

    // The list box of the window (tests put a vector in its place).  A line
    // logged by the window's own thread while it starts never waits for it.
    virtual void RunWindowIfMissing();
    virtual void AddWindowLine(const char* line);
    virtual void ResetWindowLines();

private:
    void _OutputLine(const std::string& line);
    void CutToLastRuns(File::CScriptReader& reader, int headers);
    std::string UserDataFile(const char* name) const;

    Thread::CCriticalSection m_Lock;
    File::CFile m_LogFile;
    std::atomic<bool> m_WindowEnabled{false};  // read by every thread without the lock
    bool m_LogEnabled = false;
    std::string m_LogPath;
    std::string m_UserDataDirectory;
    // Serialises starting the window; held outside m_Lock, so the starting
    // thread's own lines are not locked out while the caller waits for it.
    std::mutex m_RunMutex;
    // Set by a failed start (cleared by ShowWindow) and by StopThreads.
    bool m_RunRefused = false;
};

}  // namespace TovoGameSDK4th::Base
