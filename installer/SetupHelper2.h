// The patch installer's copy engine: a worker thread that copies a list of
// files from a source folder into the game's install folder, with progress
// counters the main thread polls.  The same object owns the setup
// information file and the two lists that go into "uninstall.ini".
//
// Message boxes the worker needs are handed to the main thread: the worker
// posts a request and waits for its answer (never while holding m_Lock); the
// main thread takes it with TakeMessageBoxRequest, shows it and answers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/CriticalSection.h"
#include "engine/base/FileWin32.h"
#include "engine/base/Thread.h"
#include "installer/SetupInformation.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Auxiliary {

class CSetupHelper2 : public Thread::CThread {
public:
    static constexpr uint32_t kCopyChunk = 16384;

    struct MessageBoxRequest {
        HWND owner = nullptr;
        std::string text;
        std::string caption;
        UINT type = 0;
    };

    CSetupHelper2();
    ~CSetupHelper2() override;

    void Reset();
    void SetAppName(const std::string& name);
    void SetSourceDirectory(const std::string& folder);
    void SetInstallDirectory(const std::string& folder);
    std::string GetSourcePath(const std::string& name);
    std::string GetInstallPath(const std::string& name);

    // Setup information file.
    bool OpenSetupInformation();
    bool FindSetupInformation(const std::string& appName, CSetupInformation& out);

    // Uninstall lists and "uninstall.ini".
    void AddUninstallFile(const std::string& path);
    bool AddUninstallDirectory(const std::string& path);
    // Appends the section to `name` in the install folder; false when the
    // file cannot be opened or a write or the close fails (errno tells why).
    bool WriteUninstallIni(const std::string& name);

    // Prepares the uninstall lists and starts the worker; false when the
    // thread could not be started.
    bool StartInstall();
    void ThreadProc() override;

    // Main thread: the box the worker waits on, if any (taken once).
    bool TakeMessageBoxRequest(MessageBoxRequest* out);
    void AnswerMessageBox(int answer);

    // Fields shared with the flow; guarded by m_Lock.
    HWND m_OwnerWnd = nullptr;
    std::string m_AppName;
    std::string m_SourceDirectory;
    std::string m_InstallDirectory;
    std::vector<std::string> m_FileList;
    uint64_t m_TotalSize = 0;
    std::string m_CurrentSourcePath;
    std::string m_CurrentInstallPath;
    uint64_t m_CopiedSize = 0;
    bool m_Done = false;
    bool m_Error = false;
    std::vector<std::string> m_UninstallFileList;
    std::vector<std::string> m_UninstallDirectoryList;
    File::CFileWin32 m_SetupInformationFile;
    Thread::CCriticalSection m_Lock;

protected:
    // Bytes available to unprivileged users on the file system of `folder`
    // (engine path); 0 when unknown.
    virtual uint64_t QueryDiskFreeBytes(const std::string& folder);
    // A closed file object for a copy source.
    virtual std::unique_ptr<File::CFileWin32> NewSourceFile();
    // Wakes a worker waiting for a box answer.
    void OnStop() override;

private:
    enum class Step { Next, Retry, Cancel };
    struct CopyFiles;

    // Shows a box through the main thread; IDCANCEL when the run is stopped.
    int AskUser(const std::string& text, const std::string& caption, UINT type);
    bool CheckBeforeCopy();
    Step CopyOne(const std::string& name, uint8_t* buffer, uint64_t base, uint64_t* size);
    Step OpenBoth(const std::string& name, CopyFiles& files);
    Step CopyData(CopyFiles& files, uint8_t* buffer, uint64_t base, uint64_t size);
    Step Finish(CopyFiles& files);
    Step AskAfterError(const std::string& text, const std::string& caption);
    void SetError();

    // The box handed to the main thread.
    std::mutex m_BoxMutex;
    std::condition_variable m_BoxChanged;
    bool m_BoxPending = false;
    bool m_BoxTaken = false;
    bool m_BoxAnswered = false;
    int m_BoxAnswer = 0;
    MessageBoxRequest m_Box;
};

// Bytes available to unprivileged users on the file system holding `folder`
// (engine path), 64-bit; 0 when the query fails.
uint64_t GetDiskFreeBytes(const std::string& folder);
// The system's text for an errno value (Shift-JIS; "" when none).
std::string SystemErrorText(int code);

}  // namespace TovoGameSDK4th::Base::Auxiliary
