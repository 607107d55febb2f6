// The input-method calls of the engine, shaped like Win32's IMM.
//
// Every window has one input context.  The text-entry field attaches it while
// text is entered and detaches it otherwise; while it is attached and open on
// the active window, the system's input method (SDL text input) runs, and its
// composition reaches the window as WM_IME_* messages whose strings are read
// here in Shift-JIS.
#pragma once

#include "platform/window/WinUser.h"

// WM_IME_COMPOSITION lparam and ImmGetCompositionStringA index
constexpr DWORD GCS_COMPREADSTR = 0x0001;
constexpr DWORD GCS_COMPSTR = 0x0008;
constexpr DWORD GCS_COMPATTR = 0x0010;
constexpr DWORD GCS_CURSORPOS = 0x0080;
constexpr DWORD GCS_RESULTSTR = 0x0800;
// ImmNotifyIME
constexpr DWORD NI_COMPOSITIONSTR = 0x0015;
constexpr DWORD CPS_COMPLETE = 0x0001;
constexpr DWORD CPS_CANCEL = 0x0004;
// ImmSetCompositionWindow
constexpr DWORD CFS_DEFAULT = 0x0000;
constexpr DWORD CFS_RECT = 0x0001;
constexpr DWORD CFS_POINT = 0x0002;
constexpr DWORD CFS_FORCE_POSITION = 0x0020;
// WM_IME_NOTIFY wparam
constexpr WPARAM IMN_CLOSESTATUSWINDOW = 0x0001;
constexpr WPARAM IMN_OPENSTATUSWINDOW = 0x0002;
constexpr WPARAM IMN_CHANGECANDIDATE = 0x0003;
constexpr WPARAM IMN_CLOSECANDIDATE = 0x0004;
constexpr WPARAM IMN_OPENCANDIDATE = 0x0005;
constexpr WPARAM IMN_SETOPENSTATUS = 0x0008;
// ImmGetCompositionStringA errors
constexpr LONG IMM_ERROR_NODATA = -1;
constexpr LONG IMM_ERROR_GENERAL = -2;

struct COMPOSITIONFORM {
    DWORD dwStyle;
    POINT ptCurrentPos;
    RECT rcArea;
};

HIMC ImmGetContext(HWND window);
BOOL ImmReleaseContext(HWND window, HIMC context);
// Attaches `context` (null detaches); returns the context attached before.
HIMC ImmAssociateContext(HWND window, HIMC context);
BOOL ImmGetOpenStatus(HIMC context);
BOOL ImmSetOpenStatus(HIMC context, BOOL open);
BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value);
BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form);
// GCS_COMPSTR / GCS_RESULTSTR: copies up to `size` bytes (no terminator) and
// returns the byte count; with size 0 returns the bytes needed.
// GCS_CURSORPOS: returns the cursor as a byte offset into the composition.
LONG ImmGetCompositionStringA(HIMC context, DWORD index, LPVOID buffer, DWORD size);
