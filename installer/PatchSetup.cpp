#include "installer/PatchSetup.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "engine/base/AppInitializer.h"
#include "engine/base/Utility.h"
#include "installer/SetupTexts.h"
#include "installer/TerminalSetupUI.h"
#include "installer/WindowSetupUI.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Installer {

using Base::Auxiliary::CSetupHelper2;
using Base::Auxiliary::CSetupInformation;
using Base::Thread::CCriticalLock;

namespace {

std::string Title() { return ShortText(SJIS("Gloamer修正パッチ"), "Gloamer patch"); }
std::string ErrorCaption() { return ShortText(SJIS("エラー"), "Error"); }

// What the dialog last showed of the worker's progress.
struct ShownProgress {
    std::string path;
    uint32_t percent = 0;
};

// Brings the dialog up to the worker's file and share; false once the run
// has ended.  The file is shown even then: the worker names it before it
// opens it, so a run that fails on it still leaves its line.
bool MirrorProgress(ISetupUI& ui, CSetupHelper2& helper, ShownProgress* shown) {
    bool changed = false;
    bool ended;
    uint64_t copied, total;
    {
        CCriticalLock lock(helper.m_Lock);
        if (helper.m_CurrentSourcePath != shown->path) {
            shown->path = helper.m_CurrentSourcePath;
            changed = true;
        }
        copied = helper.m_CopiedSize;
        total = helper.m_TotalSize;
        ended = helper.m_Done || helper.m_Error;
    }
    if (changed) ui.SetProgressText(CopyingText(shown->path));
    if (ended) return false;
    const uint32_t percent = total == 0 ? 0 : static_cast<uint32_t>(copied * 100 / total);
    if (percent != shown->percent) {
        ui.SetProgressPos(percent);
        shown->percent = percent;
    }
    return true;
}

// Shows the box the worker waits on, if there is one, after the line of the
// file it speaks of (the worker may have reached both since the last look).
void ServeWorkerBox(ISetupUI& ui, CSetupHelper2& helper, ShownProgress* shown) {
    CSetupHelper2::MessageBoxRequest box;
    if (!helper.TakeMessageBoxRequest(&box)) return;
    MirrorProgress(ui, helper, shown);
    helper.AnswerMessageBox(ui.MessageBox(box.owner, box.text, box.caption, box.type));
}

// Mirrors the worker's progress in the dialog until the run ends.
void ShowProgressUntilEnd(ISetupUI& ui, CSetupHelper2& helper) {
    ShownProgress shown;
    while (helper.IsRunning()) {
        ServeWorkerBox(ui, helper, &shown);
        if (!MirrorProgress(ui, helper, &shown)) break;
        ui.Pump();
    }
}

bool FindInstalledGame(ISetupUI& ui, CSetupHelper2& helper, CSetupInformation* info) {
    if (helper.FindSetupInformation(kAppName, *info) && !info->m_InstallDirectory.empty()) return true;
    ui.MessageBox(nullptr, MessageText(SJIS("Gloamerがインストールされていません。"), "Gloamer is not installed."),
                  ErrorCaption(), MB_OK | MB_ICONERROR);
    return false;
}

void PrepareRun(ISetupUI& ui, CSetupHelper2& helper, const CSetupInformation& info) {
    const HWND dialog = ui.CreateProgress();
    ui.SetProgressText(PreparingText());
    {
        CCriticalLock lock(helper.m_Lock);
        helper.m_OwnerWnd = dialog;
    }
    helper.SetAppName(kAppName);
    helper.SetSourceDirectory(kSourceDirectory);
    helper.SetInstallDirectory(info.m_InstallDirectory);
    ui.ShowProgress();
    CCriticalLock lock(helper.m_Lock);
    for (const char* name : kPatchFiles) helper.m_FileList.push_back(name);
    helper.m_TotalSize = kDeclaredTotal;
}

// Appends the uninstall section; a failure gets its box.
bool RecordForUninstaller(ISetupUI& ui, CSetupHelper2& helper) {
    if (helper.WriteUninstallIni(kUninstallListName)) return true;
    const int error = errno;
    const std::string text = helper.GetInstallPath(kUninstallListName) + "\n" +
                             FailureLines(SJIS("ファイル書き込みに失敗しました。[Error::WriteFile]"),
                                          "The file could not be written. [Error::WriteFile]") +
                             "\nWindowsError:" + Base::Auxiliary::SystemErrorText(error);
    ui.MessageBox(nullptr, text, "WriteFileError", MB_OK | MB_ICONERROR);
    return false;
}

}  // namespace

int RunPatchSetup(ISetupUI& ui, CSetupHelper2& helper) {
    CSetupInformation info;
    if (!FindInstalledGame(ui, helper, &info)) return kExitFailure;
    const std::string question =
        MessageText(SJIS("Gloamer修正パッチを実行します。\nセットアップを行う前に、全てのアプリケーションを終了してください。"),
                    "The Gloamer patch will now be installed.\nClose every other application before the setup goes on.");
    if (ui.MessageBox(nullptr, question, Title(), MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return kExitSuccess;

    PrepareRun(ui, helper, info);
    if (!helper.StartInstall()) {
        ui.DestroyProgress();
        ui.MessageBox(nullptr, MessageText(SJIS("インストールを開始できませんでした。"), "The installation could not be started."),
                      ErrorCaption(), MB_OK | MB_ICONERROR);
        return kExitFailure;
    }
    ShowProgressUntilEnd(ui, helper);
    ui.DestroyProgress();

    bool succeeded;
    {
        CCriticalLock lock(helper.m_Lock);
        succeeded = helper.m_Done && !helper.m_Error;
    }
    if (!succeeded) return kExitFailure;  // the worker has shown its box
    if (!RecordForUninstaller(ui, helper)) return kExitFailure;
    ui.MessageBox(nullptr, MessageText(SJIS("セットアップは正常に終了しました。"), "The setup has finished."), Title(),
                  MB_OK | MB_ICONINFORMATION);
    return kExitSuccess;
}

std::unique_ptr<ISetupUI> CreateSetupUI() {
    // Windows on a display when one can be used, else the terminal.
    if (std::unique_ptr<CWindowSetupUI> windows = CWindowSetupUI::Create()) return windows;
    return std::make_unique<CTerminalSetupUI>(STDIN_FILENO, STDOUT_FILENO);
}

int SetupMain() {
    Base::AppFrame::CAppInitializer initializer(nullptr, nullptr, "", 1);
    CSetupHelper2 helper;
    const std::unique_ptr<ISetupUI> ui = CreateSetupUI();
    return RunPatchSetup(*ui, helper);
}

}  // namespace TovoGameSDK4th::Installer
