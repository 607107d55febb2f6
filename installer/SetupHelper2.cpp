/*
 * Copies a list of files into an installed program's folder on a worker thread and keeps the lists
 * for its uninstaller. The main thread sets the folders and files, calls StartInstall, then polls
 * the progress fields under m_Lock and serves the boxes the worker asks for through m_BoxMutex and
 * m_BoxChanged. Each file is written to a temporary file and renamed over its target only when
 * complete, and a failed step is retried or cancelled as the user answers. WriteUninstallIni comes
 * after a successful run.
 */
#include "installer/SetupHelper2.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/DebugLog.h"
#include "engine/base/FindFile.h"
#include "engine/base/Utility.h"
#include "installer/SetupTexts.h"
#include "installer/SetupUI.h"
#include "platform/os/Clock.h"
#include "platform/os/LittleEndian.h"
#include "platform/os/PathMap.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Auxiliary {

using Thread::CCriticalLock;
namespace UI = TovoGameSDK4th::Installer;

namespace {

constexpr const char* kTemporarySuffix = ".setup-tmp";
// Marks a size that could not be read. It cannot be 0, because an empty file is valid and is
// copied.
constexpr uint64_t kNoSize = ~uint64_t{0};

// The folder argument without its one trailing backslash.
std::string WithoutTrailingBackslash(const std::string& folder) {
    if (!folder.empty() && folder.back() == '\\') return folder.substr(0, folder.size() - 1);
    return folder;
}

// A failed file operation: the file, the failure, the system's words.
std::string ErrorText(const std::string& path, const char* japanese, const char* english, int code) {
    return path + "\n" + UI::FailureLines(japanese, english) + "\nWindowsError:" + SystemErrorText(code);
}

// A file that could not be opened (read from, or written to).
std::string OpenFailedText(const std::string& path, int code) {
    return ErrorText(path, SJIS("ファイル読み込みに失敗しました。[Error::CreateFile]"),
                     "The file could not be opened. [Error::CreateFile]", code);
}

bool StatPath(const std::string& enginePath, struct stat* st) {
    return stat(os::MapPath(enginePath).c_str(), st) == 0;
}

// Keeps the order of first insertion; a repeated value leaves the list as it is and returns false.
template <class List>
bool AppendUnique(List& list, const std::string& value) {
    if (std::find(list.begin(), list.end(), value) != list.end()) return false;
    list.push_back(value);
    return true;
}

}  // namespace

// The two files of one copy attempt.  The destination is a temporary file
// beside the target; it replaces the target only when complete.
struct CSetupHelper2::CopyFiles {
    std::unique_ptr<File::CFileWin32> source;
    File::CFileWin32 destination;
    std::string sourcePath;
    std::string installPath;
    std::string temporaryPath;
    // True only while a temporary file made by this attempt still has its temporary name, so
    // Discard deletes nothing else.
    bool temporaryCreated = false;

    // Closes both and removes the temporary file: the target stays as it was.
    void Discard() {
        if (source) source->Close();
        destination.Close();
        if (temporaryCreated) DeleteFilePath(temporaryPath);
        temporaryCreated = false;
    }
};

uint64_t GetDiskFreeBytes(const std::string& folder) {
    struct statvfs fs;
    // A failed query counts as 0 bytes free, which CheckBeforeCopy refuses even for a total of 0.
    if (folder.empty() || statvfs(os::MapPath(folder).c_str(), &fs) != 0) return 0;
    // Both factors are widened first, so the product cannot overflow a narrower type. f_bavail
    // counts the blocks open to ordinary users, without the reserved ones.
    return static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
}

std::string SystemErrorText(int code) {
    // Callers clear errno before an operation, so a failure that sets no errno arrives here as 0
    // and gets no words instead of a misleading message.
    if (code == 0) return {};
    char buffer[256];
    // This is the GNU form, whose result may point to a fixed string instead of the buffer, so
    // only the returned pointer is used.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return text ? os::Utf8ToSjis(text) : std::string();
}

CSetupHelper2::CSetupHelper2() {
    // The information file is opened once and stays open until the destructor. Reset leaves it
    // alone, and CheckBeforeCopy refuses a run without it.
    OpenSetupInformation();
    Reset();
}

CSetupHelper2::~CSetupHelper2() {
    Stop();
    CCriticalLock lock(m_Lock);
    m_SetupInformationFile.Close();
}

void CSetupHelper2::Reset() {
    // Stop comes before the lock: the worker takes m_Lock itself and could not reach its end while
    // this thread held it.
    Stop();
    CCriticalLock lock(m_Lock);
    m_OwnerWnd = nullptr;
    m_TotalSize = 0;
    m_AppName.clear();
    m_SourceDirectory.clear();
    m_InstallDirectory.clear();
    m_CurrentSourcePath.clear();
    m_CurrentInstallPath.clear();
    m_FileList.clear();
    m_UninstallFileList.clear();
    m_UninstallDirectoryList.clear();
    m_CopiedSize = 0;
    m_Done = false;
    m_Error = false;
}

void CSetupHelper2::SetAppName(const std::string& name) {
    CCriticalLock lock(m_Lock);
    m_AppName = name;
}

void CSetupHelper2::SetSourceDirectory(const std::string& folder) {
    CCriticalLock lock(m_Lock);
    m_SourceDirectory = WithoutTrailingBackslash(folder);
}

void CSetupHelper2::SetInstallDirectory(const std::string& folder) {
    CCriticalLock lock(m_Lock);
    // StartInstall compares parent folders with this value, and a trailing backslash would keep
    // them from matching.
    m_InstallDirectory = WithoutTrailingBackslash(folder);
}

std::string CSetupHelper2::GetSourcePath(const std::string& name) {
    CCriticalLock lock(m_Lock);
    return RemoveDoubleBackslash(m_SourceDirectory + "\\" + name);
}

std::string CSetupHelper2::GetInstallPath(const std::string& name) {
    CCriticalLock lock(m_Lock);
    return RemoveDoubleBackslash(m_InstallDirectory + "\\" + name);
}

// ---- Setup information file ----

bool CSetupHelper2::OpenSetupInformation() {
    CCriticalLock lock(m_Lock);
    const std::string folder = GetSetupInformationFolder();
    if (folder.empty()) {
        DebugLog("CSetupHelper2: no user data folder for the setup information");
        return false;
    }
    const std::string file = folder + "\\Information.reg";
    // Noted before the folders are made, since afterwards it could no longer be told which ones
    // are new.
    std::vector<std::string> created = MissingFolders(os::MapPath(folder));
    CreateDirectoryTree(folder);
    const bool exists = File::FileExists(file);
    if (!m_SetupInformationFile.Create(file, !exists)) {
        DebugLog("CSetupHelper2: cannot open %s", file.c_str());
        // Done on failure too, because the folders may already have been created.
        HandOverToInvokingUser(created);
        return false;
    }
    if (!exists) created.push_back(os::MapPath(file));
    HandOverToInvokingUser(created);
    return true;
}

// The file holds a little-endian 32-bit count followed by records of fixed size. The first record
// in file order with the wanted name wins, provided that the file at its m_CheckPath exists. On
// false, `out` is left unchanged.
bool CSetupHelper2::FindSetupInformation(const std::string& appName, CSetupInformation& out) {
    CCriticalLock lock(m_Lock);
    File::CFileWin32& file = m_SetupInformationFile;
    if (!file.IsOpen()) return false;
    const uint32_t size = file.GetSize();
    if (size == File::CFileWin32::INVALID_FILE_SIZE) return false;
    std::vector<CSetupInformation> candidates;
    if (size != 0) {
        uint8_t countBytes[4];
        if (!file.SeekToBegin() || !file.Read(countBytes, sizeof countBytes)) return false;
        const uint32_t count = os::le::Read32(countBytes);
        // The number of whole records after the 4-byte count. If the count says 5 but only 3 fit,
        // the loop reads 3.
        const uint32_t fits = (size - 4) / CSetupInformation::kRecordSize;
        if (count > fits) DebugLog("Information.reg: %u records announced, %u present", count, fits);
        std::vector<uint8_t> record(CSetupInformation::kRecordSize);
        for (uint32_t i = 0; i < std::min(count, fits); ++i) {
            if (!file.Read(record.data(), CSetupInformation::kRecordSize)) break;
            CSetupInformation info;
            info.Decode(record.data());
            if (File::FileExists(info.m_CheckPath)) candidates.push_back(info);
        }
    }
    for (const CSetupInformation& info : candidates) {
        if (info.m_Name != appName) continue;
        out = info;
        return true;
    }
    return false;
}

// ---- Uninstall lists ----

void CSetupHelper2::AddUninstallFile(const std::string& path) {
    CCriticalLock lock(m_Lock);
    AppendUnique(m_UninstallFileList, path);
}

bool CSetupHelper2::AddUninstallDirectory(const std::string& path) {
    CCriticalLock lock(m_Lock);
    return AppendUnique(m_UninstallDirectoryList, path);
}

bool CSetupHelper2::WriteUninstallIni(const std::string& name) {
    CCriticalLock lock(m_Lock);
    const std::string path = RemoveDoubleBackslash(m_InstallDirectory + "\\" + name);
    // The list file enters its own list before the section is built, so the uninstaller's record
    // names it too. AddUninstallFile takes m_Lock again, so this lock has to be recursive.
    AddUninstallFile(path);
    std::string section = "#AppName," + m_AppName + "\r\n#UninstallFile\r\n";
    for (const std::string& file : m_UninstallFileList) section += os::ToNativePath(file) + "\r\n";
    section += "##\r\n#UninstallDirectory\r\n";
    for (const std::string& folder : m_UninstallDirectoryList) section += os::ToNativePath(folder) + "\r\n";
    section += "##\r\n";

    // Append mode keeps the sections already in the file and creates the file if there is none.
    FILE* out = fopen(os::MapPath(path).c_str(), "a+b");
    if (!out) return false;
    const bool written = fwrite(section.data(), 1, section.size(), out) == section.size();
    // The caller reads errno after a false return, and fclose may overwrite the value that belongs
    // to the failed write.
    const int writeError = errno;
    // Buffered bytes may reach the disk only here, so a full disk can show up as a failed close
    // after a successful fwrite.
    const bool closed = fclose(out) == 0;
    if (written && closed) return true;
    if (!written) errno = writeError;
    return false;
}

// ---- The run ----

bool CSetupHelper2::StartInstall() {
    for (const std::string& name : m_FileList) {
        if (!name.empty()) AddUninstallFile(GetInstallPath(name));
    }
    for (const std::string& name : m_FileList) {
        if (name.empty()) continue;
        std::string folder;
        SplitPath(GetInstallPath(name), &folder, nullptr);
        // Climbs from the file's folder up to the install folder. For obj\small.pak it adds the
        // obj folder, then its parent equals m_InstallDirectory and the loop ends. Nested folders
        // are thus listed deepest first, and the install folder follows after the loop.
        while (!folder.empty() && folder != m_InstallDirectory) {
            AddUninstallDirectory(folder);
            const std::string parent = GetParentPath(folder);
            // A parent that is no shorter would make the loop endless.
            if (parent.size() >= folder.size()) break;  // reached the top
            folder = parent;
        }
    }
    AddUninstallDirectory(m_InstallDirectory);
    return Start(Thread::THREAD_PRIORITY_TIME_CRITICAL);
}

void CSetupHelper2::ThreadProc() {
    if (!CheckBeforeCopy()) {
        SetError();
        return;
    }
    std::vector<uint8_t> buffer(kCopyChunk);
    // Sum of the sizes of the finished files. After files of 300 and 200 bytes, a third one 50
    // bytes in reports 550.
    uint64_t base = 0;
    for (const std::string& name : m_FileList) {
        if (!IsRunning()) {
            SetError();
            break;
        }
        uint64_t size = 0;
        Step step;
        // A retry repeats the whole file with new handles. `base` has not moved yet, so the
        // progress falls back to the start of that file.
        do {
            step = CopyOne(name, buffer.data(), base, &size);
        } while (step == Step::Retry);
        if (step == Step::Cancel) {
            SetError();
            break;
        }
        base += size;
    }
    CCriticalLock lock(m_Lock);
    // Set to the declared total, since the real sizes need not add up to it. This part also runs
    // after a cancel, so m_Done alone does not mean success; m_Error is set beforehand and has to
    // be checked as well.
    m_CopiedSize = m_TotalSize;
    m_Done = true;
}

void CSetupHelper2::SetError() {
    CCriticalLock lock(m_Lock);
    m_Error = true;
}

bool CSetupHelper2::CheckBeforeCopy() {
    const uint64_t free = QueryDiskFreeBytes(m_InstallDirectory);
    // Space exactly equal to the total is refused too.
    if (free <= m_TotalSize) {
        AskUser(UI::MessageText(SJIS("インストール先の容量が不足しています。\n十分な容量を確保してから再度インストールを試みてください。"),
                                "There is not enough free space where the game is installed.\n"
                                "Make room for the patch, then run the installation again."),
                UI::ShortText(SJIS("容量不足"), "Not enough space"), UI::MB_OK | UI::MB_ICONERROR);
        return false;
    }
    bool open;
    {
        CCriticalLock lock(m_Lock);
        open = m_SetupInformationFile.IsOpen();
    }
    if (!open) {
        AskUser(UI::MessageText(SJIS("レジストリファイルがオープンできません。"), "The setup information file cannot be opened."),
                UI::ShortText(SJIS("エラー"), "Error"), UI::MB_OK | UI::MB_ICONERROR);
        return false;
    }
    return true;
}

// Makes one attempt at one file: open both ends, read the size, copy, set the permissions, replace
// the target. Any result but Next discards the temporary file, so a retry starts from nothing and
// a cancel leaves the old target in place.
CSetupHelper2::Step CSetupHelper2::CopyOne(const std::string& name, uint8_t* buffer, uint64_t base,
                                           uint64_t* size) {
    CopyFiles files;
    Step step = OpenBoth(name, files);
    if (step == Step::Next) {
        struct stat st;
        *size = StatPath(files.sourcePath, &st) ? static_cast<uint64_t>(st.st_size) : kNoSize;
        if (*size == kNoSize) {
            step = AskUser(UI::MessageText(SJIS("ファイル情報読み込みに失敗しました。[Error::GetFileSize]"),
                                           "The file's size could not be read. [Error::GetFileSize]"),
                           "GetFileSizeError",
                           UI::MB_RETRYCANCEL | UI::MB_ICONERROR) == UI::IDRETRY
                       ? Step::Retry
                       : Step::Cancel;
        } else {
            step = CopyData(files, buffer, base, *size);
            if (step == Step::Next) {
                // Permission bits of the source (the executable bit included).
                chmod(os::MapPath(files.temporaryPath).c_str(), st.st_mode & 07777);
                // Comes after the permissions are set, so the target never appears under its name
                // with the wrong ones.
                step = Finish(files);
            }
        }
    }
    if (step != Step::Next) files.Discard();
    return step;
}

CSetupHelper2::Step CSetupHelper2::OpenBoth(const std::string& name, CopyFiles& files) {
    int error = 0;
    {
        CCriticalLock lock(m_Lock);
        // Published before the file is opened, so the dialog can name a file even if opening it
        // fails.
        m_CurrentSourcePath = GetSourcePath(name);
        m_CurrentInstallPath = GetInstallPath(name);
        files.sourcePath = m_CurrentSourcePath;
        files.installPath = m_CurrentInstallPath;
        files.temporaryPath = m_CurrentInstallPath + kTemporarySuffix;
        files.source = NewSourceFile();
        errno = 0;
        if (files.source->Open(files.sourcePath)) {
            std::string folder;
            SplitPath(files.installPath, &folder, nullptr);
            CreateDirectoryTree(folder);
            files.destination.m_WriteThrough = true;
            // Cleared again because creating the folders may leave an error behind that has
            // nothing to do with this file.
            errno = 0;
            files.temporaryCreated = files.destination.Create(files.temporaryPath, true);
        }
        // Saved before the lock is released and the box text is built, either of which could
        // change errno.
        error = errno;
    }
    if (files.source->IsOpen() && files.destination.IsOpen()) return Step::Next;
    const bool loadError = !files.source->IsOpen();
    return AskAfterError(OpenFailedText(files.sourcePath, error),
                         loadError ? "FileLoadError" : "FileCreateError");
}

CSetupHelper2::Step CSetupHelper2::CopyData(CopyFiles& files, uint8_t* buffer, uint64_t base, uint64_t size) {
    uint64_t done = 0;
    // An empty file skips the loop and returns Next, so it is still created at the target.
    while (IsRunning() && done < size) {
        // The last piece is only what remains, so the reads add up to `size` exactly.
        const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(size - done, kCopyChunk));
        errno = 0;
        if (!files.source->Read(buffer, chunk)) {
            return AskAfterError(ErrorText(files.sourcePath, SJIS("ファイル読み込みに失敗しました。[Error::ReadFile]"),
                                           "The file could not be read. [Error::ReadFile]", errno),
                                 "ReadFileError");
        }
        errno = 0;
        if (!files.destination.Write(buffer, chunk)) {
            const std::string text = UI::FailureLines(SJIS("ファイル書き込みに失敗しました。[Error::WriteFile]"),
                                                      "The file could not be written. [Error::WriteFile]") +
                                     "\nWindowsError:" + SystemErrorText(errno);
            return AskAfterError(text, "WriteFileError");
        }
        done += chunk;
        // Held just for the update, so the main thread can read the progress during the next read
        // and write.
        CCriticalLock lock(m_Lock);
        m_CopiedSize = base + done;
    }
    // A stop request ended the copy early: the file is not replaced.
    return done < size ? Step::Cancel : Step::Next;
}

CSetupHelper2::Step CSetupHelper2::Finish(CopyFiles& files) {
    // Both files are closed before the rename, so no handle is still writing to the file that
    // becomes the target.
    files.source->Close();
    files.destination.Close();
    struct stat old;
    if (StatPath(files.installPath, &old)) {
        // Keep the owner of the file replaced (only possible with privileges).
        if (chown(os::MapPath(files.temporaryPath).c_str(), old.st_uid, old.st_gid) != 0) {
            DebugLog("CSetupHelper2: the owner of %s is not kept", files.installPath.c_str());
        }
    }
    errno = 0;
    if (MoveFileReplace(files.temporaryPath, files.installPath)) {
        // The temporary name no longer exists after the rename, so Discard must not try to delete
        // it.
        files.temporaryCreated = false;
        return Step::Next;
    }
    return AskAfterError(OpenFailedText(files.sourcePath, errno),
                         "FileCreateError");
}

CSetupHelper2::Step CSetupHelper2::AskAfterError(const std::string& text, const std::string& caption) {
    return AskUser(text, caption, UI::MB_RETRYCANCEL | UI::MB_ICONERROR) == UI::IDRETRY ? Step::Retry : Step::Cancel;
}

// ---- Boxes through the main thread ----

int CSetupHelper2::AskUser(const std::string& text, const std::string& caption, UINT type) {
    HWND owner;
    {
        // Released before the wait, because the main thread needs m_Lock to update the dialog
        // before it shows the box.
        CCriticalLock lock(m_Lock);
        owner = m_OwnerWnd;
    }
    std::unique_lock<std::mutex> lock(m_BoxMutex);
    // Checked under m_BoxMutex. OnStop takes the same mutex before it notifies, so a stop cannot
    // slip in unnoticed between this check and the wait.
    if (!IsRunning()) return UI::IDCANCEL;
    m_Box = MessageBoxRequest{owner, text, caption, type};
    m_BoxPending = true;
    m_BoxTaken = false;
    m_BoxAnswered = false;
    m_BoxChanged.notify_all();
    os::WaitFor(lock, m_BoxChanged, os::kInfinite, [&] { return m_BoxAnswered || !IsRunning(); });
    // Withdraws the request when a stop ended the wait, so a box not yet taken is no longer shown
    // and a late answer is dropped.
    m_BoxPending = false;
    return m_BoxAnswered ? m_BoxAnswer : UI::IDCANCEL;
}

bool CSetupHelper2::TakeMessageBoxRequest(MessageBoxRequest* out) {
    std::lock_guard<std::mutex> lock(m_BoxMutex);
    // A request is handed out once, however often the main thread polls while its box is open.
    if (!m_BoxPending || m_BoxTaken) return false;
    m_BoxTaken = true;
    *out = m_Box;
    return true;
}

void CSetupHelper2::AnswerMessageBox(int answer) {
    std::lock_guard<std::mutex> lock(m_BoxMutex);
    if (!m_BoxPending || !m_BoxTaken) return;
    m_BoxAnswer = answer;
    m_BoxAnswered = true;
    m_BoxPending = false;
    m_BoxChanged.notify_all();
}

void CSetupHelper2::OnStop() {
    { std::lock_guard<std::mutex> lock(m_BoxMutex); }
    // The empty lock scope above waits until the worker is either before its check or already
    // waiting, so this wake-up cannot be lost.
    m_BoxChanged.notify_all();
}

uint64_t CSetupHelper2::QueryDiskFreeBytes(const std::string& folder) { return GetDiskFreeBytes(folder); }

std::unique_ptr<File::CFileWin32> CSetupHelper2::NewSourceFile() { return std::make_unique<File::CFileWin32>(); }

}  // namespace TovoGameSDK4th::Base::Auxiliary
