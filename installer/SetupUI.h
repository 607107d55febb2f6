// What the patch installer shows the user: message boxes and the progress
// dialog.  The flow talks to this interface only; a terminal form
// (TerminalSetupUI.h) and a scripted form (ScriptedSetupUI.h) implement it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Installer {

// Message-box types and answers, with their Win32 values.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TYPEMASK = 0x0000000F;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDRETRY = 4;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// All texts are Shift-JIS.
class ISetupUI {
public:
    virtual ~ISetupUI() = default;

    // A modal box; returns the answer (IDOK, IDCANCEL, IDRETRY ...).  `owner`
    // is the progress dialog while it exists, else null.
    virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                           UINT type) = 0;

    // The progress dialog "インストール中": a text line, a bar of 0..100 and a
    // disabled Cancel button; it has no close box and ignores close requests.
    // Created hidden; the handle may be null (no dialog), the other calls
    // then do nothing.
    virtual HWND CreateProgress() = 0;
    virtual void ShowProgress() = 0;
    virtual void SetProgressText(const std::string& text) = 0;
    virtual void SetProgressPos(uint32_t percent) = 0;
    virtual void DestroyProgress() = 0;

    // One pass of the dialog's event handling; may wait a few milliseconds.
    virtual void Pump() = 0;
};

}  // namespace TovoGameSDK4th::Installer
