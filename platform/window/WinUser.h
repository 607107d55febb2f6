// The window and message calls of the engine, shaped like the USER part of
// Win32: window classes and procedures, per-thread message queues, the
// message numbers and flags, keyboard and cursor state, display settings and
// message boxes.  Only what the engine uses is declared.  Names and numeric
// values follow the system the engine was designed for; the behaviour is our
// own, on SDL2 (see Window.h for the parts that have no Win32 counterpart).
#pragma once

#include "platform/os/WinTypes.h"

// Gives engine code a Win32-shaped path from window class to message handler. A WNDCLASSEXA ties a
// class name to a WNDPROC, CreateWindowExA makes windows of that class by name, and a loop takes
// MSG records with PeekMessageA or GetMessageA and hands them to DispatchMessageA. Handles are
// pointers to distinct incomplete structs, so the compiler rejects an HMENU where an HBRUSH is
// wanted, while HCURSOR and HICON are one type and mix freely. Apart from the small packing
// helpers, the functions here are declarations without bodies.
struct HMENU__;
struct HBRUSH__;
struct HGDIOBJ__;
using HMENU = HMENU__*;
using HCURSOR = HICON;
using HBRUSH = HBRUSH__*;
using ATOM = WORD;
using LONG_PTR = intptr_t;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// ---- messages ---------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_NCDESTROY = 0x0082;
// The non-client mouse numbers lie 0x160 below their client counterparts: WM_NCLBUTTONDOWN 0x00A1
// + 0x160 = 0x0201, WM_LBUTTONDOWN.
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
constexpr UINT WM_NCRBUTTONUP = 0x00A5;
constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
constexpr UINT WM_NCMBUTTONUP = 0x00A8;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
// The three WM_SYS key numbers are the plain ones plus 4 (0x0100 becomes 0x0104). By Win32
// convention they replace the plain ones while Alt is held, so a handler that knows WM_KEYDOWN
// alone misses Alt combinations.
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_IME_STARTCOMPOSITION = 0x010D;
constexpr UINT WM_IME_ENDCOMPOSITION = 0x010E;
constexpr UINT WM_IME_COMPOSITION = 0x010F;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
// Buttons come in groups of three, down, up and double-click: right is left + 3 and middle is left
// + 6. In Win32 the double-click numbers go to windows whose class has CS_DBLCLKS.
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_IME_SETCONTEXT = 0x0281;
constexpr UINT WM_IME_NOTIFY = 0x0282;
// Start of the range for private messages. The LB_ numbers further down lie below it, so they
// belong to the system range.
constexpr UINT WM_USER = 0x0400;

// WM_ACTIVATE
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;
// WM_SIZE
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;
// WM_SYSCOMMAND (compare with wparam & 0xFFF0)
constexpr WPARAM SC_SIZE = 0xF000;
// The mask is needed because Win32 uses the low four bits of the command itself: 0xF012 & 0xFFF0 =
// 0xF010, which is SC_MOVE, while a direct comparison would fail.
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;
// Mouse message wparam flags
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;
// Non-client hit-test codes (wparam of the WM_NC* mouse messages)
constexpr WPARAM HTNOWHERE = 0;
constexpr WPARAM HTCLIENT = 1;
constexpr WPARAM HTCAPTION = 2;

// Packs two 16-bit values, lo in the low half. The cast to WORD cuts off the sign bits, without
// which a negative lo would overwrite hi: MAKELPARAM(-1, 2) gives 0xFFFF | 0x00020000 =
// 0x0002FFFF. Values outside -32768 to 32767 do not come back unchanged: 40000 is read as -25536.
constexpr LPARAM MAKELPARAM(int lo, int hi) {
    return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(lo)) |
                               (static_cast<DWORD>(static_cast<WORD>(hi)) << 16));
}
// The cast to SHORT restores the sign, so 0x0002FFFF gives x = -1 and not 65535. Coordinates left
// of or above the origin depend on it.
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(l))); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(l))); }
// The signed high word is the rotation: 0xFF88 in the upper half reads as -120, one WHEEL_DELTA
// backwards. The low word is left for the MK_ flags.
constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<SHORT>(HIWORD(w)); }

// ---- window styles ----------------------------------------------------------
constexpr DWORD WS_OVERLAPPED = 0x00000000;
// WS_TABSTOP shares its bit with WS_MAXIMIZEBOX, and WS_GROUP with WS_MINIMIZEBOX. The bit alone
// does not tell which is meant; that depends on whether the window is a control or a framed
// window.
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_BORDER = 0x00800000;
// Two bits, WS_BORDER | WS_DLGFRAME. Test with (style & WS_CAPTION) == WS_CAPTION, since a window
// with just a border also gives a nonzero result.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_CHILD = 0x40000000;
// The top bit, so a style held in a signed 32-bit LONG, as in CREATESTRUCTA, turns negative.
// Convert to DWORD before comparing or shifting.
constexpr DWORD WS_POPUP = 0x80000000;
// Adds up to 0x00CF0000. WS_OVERLAPPED contributes nothing: being 0, it cannot be tested for with
// a mask.
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// Extended styles are a separate DWORD whose bits overlap the class and list-box styles. They go
// in the exStyle argument and under GWL_EXSTYLE, not into the ordinary style.
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
// Class styles
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
// List-box styles
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;

// The smallest int, -2147483648, which no real coordinate uses. Check for it before doing
// arithmetic on a position or size, because subtracting from it overflows.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ---- window classes ---------------------------------------------------------
struct WNDCLASSEXA {
    // By Win32 convention the caller sets this to sizeof(WNDCLASSEXA) before passing the struct.
    UINT cbSize;
    UINT style;
    // The starting procedure for windows of the class; a single window can be given another
    // through SetWindowLongPtrA with GWLP_WNDPROC.
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

// The members are the CreateWindowExA parameters in reverse order, so cy comes before cx and y
// before x. Positional initialisation has to follow that order. lpCreateParams carries the last
// argument, param, which lets a window procedure receive its owner's pointer during WM_CREATE.
struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

// Register a class before CreateWindowExA names it. By Win32 convention a result of 0 means
// failure.
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, WNDCLASSEXA* out);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);

// Resources: there are no resource sections here, so icons and cursors are
// the stock ones and menus never load.
#define IDI_APPLICATION (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32512)))
// These are small numbers dressed as string pointers and must not be dereferenced. IDI_APPLICATION
// and IDC_ARROW are both 32512; the function called, LoadIconA or LoadCursorA, tells them apart.
// They are macros because reinterpret_cast is not allowed in a constant expression.
#define IDI_WINLOGO (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32517)))
#define IDC_ARROW (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32512)))
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
BOOL DestroyMenu(HMENU menu);
HMENU GetSystemMenu(HWND window, BOOL revert);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// Being 0, this is the default reading of `position`: a command id such as SC_CLOSE, not an index.
constexpr UINT MF_BYCOMMAND = 0x0000;

// ---- windows ----------------------------------------------------------------
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
HWND GetParent(HWND window);

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Lets a replacement procedure pass messages on to the one it displaced. The earlier procedure is
// the value SetWindowLongPtrA returns by Win32 convention, and has to be kept for this call.
LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Built-in slots have negative indices because Win32 uses those from 0 up as byte offsets into the
// cbWndExtra storage.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;
// The 32-bit spellings of the indices; on this 64-bit system the pointer
// values (procedure, user data) go through the Ptr forms.
constexpr int GWL_WNDPROC = GWLP_WNDPROC;
constexpr int GWL_USERDATA = GWLP_USERDATA;
// A LONG has room for 32 bits, so the pointer 0x00007F1234567890 would shrink to 0x34567890. The
// compiler cannot catch this, as GWL_WNDPROC and GWLP_WNDPROC are the same int.
LONG GetWindowLongA(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);

// Commands are a numbered list, not flags to combine. SW_SHOWNORMAL equals SW_NORMAL and
// SW_SHOWMAXIMIZED equals SW_MAXIMIZE, so a switch can name just one of each pair.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);
BOOL IsWindowVisible(HWND window);

constexpr DWORD AW_HIDE = 0x00010000;
constexpr DWORD AW_ACTIVATE = 0x00020000;
constexpr DWORD AW_BLEND = 0x00080000;
BOOL AnimateWindow(HWND window, DWORD milliseconds, DWORD flags);

// Markers for the insertAfter argument of SetWindowPos, not windows. HWND_TOP is the null handle,
// so leaving the argument null asks for the top; pass SWP_NOZORDER to keep the order.
#define HWND_TOP (reinterpret_cast<HWND>(static_cast<intptr_t>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<intptr_t>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-2)))
// The NO flags switch parts off, so flags of 0 move, resize and reorder at once. SWP_NOSIZE |
// SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED = 0x0027 is the usual call after a style change:
// geometry and order stay as they are.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// Works in place: the caller puts the wanted client rectangle in and reads the outer window
// rectangle back, to be used as the size for CreateWindowExA or SetWindowPos.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
// Converts the point in place, so keep a copy if the screen position is still needed. GetCursorPos
// results go through here before they are compared with a client rectangle.
BOOL ScreenToClient(HWND window, POINT* point);
BOOL ClientToScreen(HWND window, POINT* point);

BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR buffer, int size);

BOOL BringWindowToTop(HWND window);
HWND GetActiveWindow();
HWND SetActiveWindow(HWND window);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND window);
HWND GetFocus();
HWND SetFocus(HWND window);

// Painting: the whole client area is the update region.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
// Pair with EndPaint on the same PAINTSTRUCT, and use the returned context between the two calls.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// A memory device context of the text layer (there is no screen to draw on):
// text drawn on it is measured, and shown nowhere.  Null for a window that
// does not exist.  ReleaseDC deletes it (1 when it did).
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYMENU = 15;
constexpr int SM_SWAPBUTTON = 23;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
int GetSystemMetrics(int index);

// ---- message queue ----------------------------------------------------------
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // A millisecond tick that wraps after about 49.7 days. Compare times by unsigned subtraction,
    // which survives the wrap: 5 - 0xFFFFFFFB = 10.
    DWORD time;
    POINT pt;
};

// This is 0, so test for PM_REMOVE instead. A peek without PM_REMOVE leaves the message queued,
// and a loop made of such peeks would see the same one again.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove);
// Despite the BOOL type, Win32 defines three results: nonzero for a message, 0 for WM_QUIT and -1
// for an error. A loop that tests for nonzero alone keeps running on -1.
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
// Posting queues the message and returns before it is handled, so pointers in the parameters must
// outlive the caller's frame. SendMessageA instead returns the window procedure's own result.
BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
constexpr DWORD QS_ALLINPUT = 0x04FF;
// Waits on the clock until the calling thread's queue holds a posted or sent
// message (WAIT_OBJECT_0) or `milliseconds` pass (WAIT_TIMEOUT).  Only the
// queue itself is waited on: a `count` above 0 gives WAIT_FAILED.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);
void PostQuitMessage(int exitCode);
// Call it before DispatchMessageA. By the Win32 contract it turns key messages into separate
// WM_CHAR messages and leaves *msg as it was, which the const reflects.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);

// ---- keyboard and mouse -----------------------------------------------------
constexpr BYTE VK_LBUTTON = 0x01;
constexpr BYTE VK_RBUTTON = 0x02;
constexpr BYTE VK_CANCEL = 0x03;
constexpr BYTE VK_MBUTTON = 0x04;
constexpr BYTE VK_BACK = 0x08;
constexpr BYTE VK_TAB = 0x09;
constexpr BYTE VK_CLEAR = 0x0C;
constexpr BYTE VK_RETURN = 0x0D;
constexpr BYTE VK_SHIFT = 0x10;
constexpr BYTE VK_CONTROL = 0x11;
constexpr BYTE VK_MENU = 0x12;
constexpr BYTE VK_PAUSE = 0x13;
constexpr BYTE VK_CAPITAL = 0x14;
constexpr BYTE VK_KANA = 0x15;
constexpr BYTE VK_KANJI = 0x19;
constexpr BYTE VK_ESCAPE = 0x1B;
constexpr BYTE VK_CONVERT = 0x1C;
constexpr BYTE VK_NONCONVERT = 0x1D;
constexpr BYTE VK_SPACE = 0x20;
constexpr BYTE VK_PRIOR = 0x21;
constexpr BYTE VK_NEXT = 0x22;
constexpr BYTE VK_END = 0x23;
constexpr BYTE VK_HOME = 0x24;
constexpr BYTE VK_LEFT = 0x25;
constexpr BYTE VK_UP = 0x26;
constexpr BYTE VK_RIGHT = 0x27;
constexpr BYTE VK_DOWN = 0x28;
constexpr BYTE VK_SELECT = 0x29;
constexpr BYTE VK_EXECUTE = 0x2B;
constexpr BYTE VK_SNAPSHOT = 0x2C;
constexpr BYTE VK_INSERT = 0x2D;
constexpr BYTE VK_DELETE = 0x2E;
constexpr BYTE VK_HELP = 0x2F;
constexpr BYTE VK_LWIN = 0x5B;
constexpr BYTE VK_RWIN = 0x5C;
constexpr BYTE VK_APPS = 0x5D;
constexpr BYTE VK_SLEEP = 0x5F;
// Digits 1 to 9 follow without constants of their own: VK_NUMPAD0 + 9 = 0x69, just below
// VK_MULTIPLY.
constexpr BYTE VK_NUMPAD0 = 0x60;
constexpr BYTE VK_MULTIPLY = 0x6A;
constexpr BYTE VK_ADD = 0x6B;
constexpr BYTE VK_SEPARATOR = 0x6C;
constexpr BYTE VK_SUBTRACT = 0x6D;
constexpr BYTE VK_DECIMAL = 0x6E;
constexpr BYTE VK_DIVIDE = 0x6F;
constexpr BYTE VK_F1 = 0x70;
constexpr BYTE VK_F2 = 0x71;
constexpr BYTE VK_F3 = 0x72;
constexpr BYTE VK_F4 = 0x73;
constexpr BYTE VK_F5 = 0x74;
constexpr BYTE VK_F6 = 0x75;
constexpr BYTE VK_F7 = 0x76;
constexpr BYTE VK_F8 = 0x77;
constexpr BYTE VK_F9 = 0x78;
constexpr BYTE VK_F10 = 0x79;
constexpr BYTE VK_F11 = 0x7A;
constexpr BYTE VK_F12 = 0x7B;
// Function keys are consecutive, Fn = VK_F1 + n - 1, so F24 is 0x70 + 23 = 0x87.
constexpr BYTE VK_F13 = 0x7C;
constexpr BYTE VK_F24 = 0x87;
constexpr BYTE VK_NUMLOCK = 0x90;
constexpr BYTE VK_SCROLL = 0x91;
// Side-specific codes. Win32 key messages carry the general VK_SHIFT, VK_CONTROL and VK_MENU, so
// these serve mainly for key state queries.
constexpr BYTE VK_LSHIFT = 0xA0;
constexpr BYTE VK_RSHIFT = 0xA1;
constexpr BYTE VK_LCONTROL = 0xA2;
constexpr BYTE VK_RCONTROL = 0xA3;
constexpr BYTE VK_LMENU = 0xA4;
constexpr BYTE VK_RMENU = 0xA5;
constexpr BYTE VK_VOLUME_MUTE = 0xAD;
constexpr BYTE VK_VOLUME_DOWN = 0xAE;
constexpr BYTE VK_VOLUME_UP = 0xAF;
constexpr BYTE VK_MEDIA_NEXT_TRACK = 0xB0;
constexpr BYTE VK_MEDIA_PREV_TRACK = 0xB1;
constexpr BYTE VK_MEDIA_STOP = 0xB2;
constexpr BYTE VK_MEDIA_PLAY_PAUSE = 0xB3;
constexpr BYTE VK_OEM_1 = 0xBA;
constexpr BYTE VK_OEM_PLUS = 0xBB;
constexpr BYTE VK_OEM_COMMA = 0xBC;
constexpr BYTE VK_OEM_MINUS = 0xBD;
constexpr BYTE VK_OEM_PERIOD = 0xBE;
constexpr BYTE VK_OEM_2 = 0xBF;
constexpr BYTE VK_OEM_3 = 0xC0;
constexpr BYTE VK_OEM_4 = 0xDB;
constexpr BYTE VK_OEM_5 = 0xDC;
constexpr BYTE VK_OEM_6 = 0xDD;
constexpr BYTE VK_OEM_7 = 0xDE;
constexpr BYTE VK_OEM_102 = 0xE2;
// In Win32 this stands in for a key the input method has taken; acting on it as a keystroke would
// handle the input twice.
constexpr BYTE VK_PROCESSKEY = 0xE5;
constexpr BYTE VK_OEM_AUTO = 0xF3;
constexpr BYTE VK_CRSEL = 0xF7;
constexpr BYTE VK_EXSEL = 0xF8;

// 256 entries: bit 7 held, bit 0 toggled (Caps Lock, Num Lock, Scroll Lock).
BOOL GetKeyboardState(BYTE* keyState);
// Bit 15 set while the key is held; 0 for codes outside 0-255.
SHORT GetAsyncKeyState(int virtualKey);
// The held flag is the sign bit of the SHORT, so a result below 0 means held. The mask is 0x8000
// here but 0x80 in the GetKeyboardState array.
SHORT GetKeyState(int virtualKey);

// Cursor position in screen coordinates.  The screen is the game's own: while
// a display mode is set it is that mode, with the full-screen window at (0, 0).
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
// Win32 keeps a counter and shows the cursor while it is 0 or more, so two hides need two shows.
// The result is the new count, not success.
int ShowCursor(BOOL show);

// ---- display settings -------------------------------------------------------
struct DEVMODEA {
    BYTE dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    // By convention the caller sets this to sizeof(DEVMODEA) before the struct is used.
    WORD dmSize;
    WORD dmDriverExtra;
    // DM_ bits naming the members that count. Width, height and colour depth together are
    // 0x001C0000; a member whose bit is clear is ignored by Win32 convention.
    DWORD dmFields;
    BYTE dmReserved1[16];  // orientation / printer union, unused here
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    BYTE dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved2[2];
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
// The members add up without padding: dmFields begins at byte 40, dmBitsPerPel at 104, and
// dmPanningHeight ends at 156. Changing a type or the order above breaks the layout.
static_assert(sizeof(DEVMODEA) == 156, "DEVMODEA keeps its documented size");
constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;
constexpr DWORD CDS_UPDATEREGISTRY = 0x00000001;
constexpr DWORD CDS_TEST = 0x00000002;
constexpr DWORD CDS_FULLSCREEN = 0x00000004;
// Success is 0, the reverse of a BOOL: a plain truth test on the result is true on failure.
constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;
// The two highest DWORD values, out of the way of mode numbers, which callers count up from 0.
constexpr DWORD ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;
constexpr DWORD ENUM_REGISTRY_SETTINGS = 0xFFFFFFFEu;
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);
BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode);

// ---- message boxes ----------------------------------------------------------
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
// Button sets are numbers in the low four bits, not flags, and icons likewise fill the next four.
// Mask before comparing: MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 = 0x134, where & MB_TYPEMASK
// gives 4 and & MB_ICONMASK gives 0x30.
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_TOPMOST = 0x00040000;
// The button ids are all nonzero, IDNO included, so compare a MessageBoxA result with the id
// wanted rather than testing its truth.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- the system list box ("LISTBOX") -----------------------------------------
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
// The text goes to the buffer in lparam, which carries no size. Ask LB_GETTEXTLEN first and allow
// one more byte for the terminator.
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr LRESULT LB_OKAY = 0;
// Index 0 is a valid item and equals LB_OKAY, so check LB_GETCURSEL results against LB_ERR, not
// against 0.
constexpr LRESULT LB_ERR = -1;
constexpr LRESULT LB_ERRSPACE = -2;
