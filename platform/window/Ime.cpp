// Input contexts and the composition messages.
//
// The system's input method runs (SDL text input) while the active window has
// an attached, open context.  Its preedit and committed text become the
// WM_IME_* messages; the strings they announce become readable when the
// message is taken from the queue, so a procedure always reads the state of
// the message it handles.
#include <algorithm>
#include <cstring>

#include "platform/os/ShiftJis.h"
#include "platform/window/WindowSystem.h"

namespace window::detail {
namespace {

// The caller holds s.mu, and the pointer is to be used only while it does, since it points into
// the shared map. An unknown handle gives null.
ImeState* ContextState(HIMC context) {
    auto& contexts = Sys().contexts;
    auto it = contexts.find(context);
    return it == contexts.end() ? nullptr : &it->second;
}

// Windows that have `context` attached.
std::vector<HWND> WindowsOf(HIMC context) {
    std::vector<HWND> out;
    for (auto& [h, w] : Sys().windows)
        if (w->attached == context) out.push_back(h);
    return out;
}

// Byte offset in Shift-JIS of the first `chars` characters of a UTF-8 text.
LONG SjisOffset(const std::string& utf8, int chars) {
    // Steps over whole UTF-8 characters by skipping continuation bytes (10xxxxxx), then converts
    // that prefix and measures it. For "あa" and one character, i reaches 3 and the prefix takes 2
    // bytes in Shift-JIS, so the offset is 2. A count past the end gives the full length.
    size_t i = 0;
    for (int n = 0; n < chars && i < utf8.size(); ++n) {
        ++i;
        while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
    return static_cast<LONG>(os::Utf8ToSjis(utf8.substr(0, i)).size());
}

// Packs the first character as the message's wParam, lead byte high: "あ" (0x82 0xA0) gives 0x82A0,
// "a" gives 0x61, and empty text gives 0.
WPARAM FirstChar(const std::string& sjis) {
    if (sjis.empty()) return 0;
    const auto lead = static_cast<uint8_t>(sjis[0]);
    if (os::IsSjisLeadByte(lead) && sjis.size() > 1)
        return (WPARAM{lead} << 8) | static_cast<uint8_t>(sjis[1]);
    return lead;
}

// Fills only the composition fields; open and form keep their defaults here and say nothing about
// the real context.
std::shared_ptr<const ImeState> Snapshot(bool composing, std::string composition, LONG cursor,
                                         std::string result) {
    auto st = std::make_shared<ImeState>();
    st->composing = composing;
    st->composition = std::move(composition);
    st->cursor = cursor;
    st->result = std::move(result);
    return st;
}

// Under the lock: is the input method taking text for this window?
bool Accepting(HWND window) {
    WindowRec* w = Find(window);
    if (!w || !w->attached) return false;
    const ImeState* st = ContextState(w->attached);
    return st && st->open;
}

// Posts the closing pair of messages. An empty result sends WM_IME_COMPOSITION with no flags,
// which means the composition was cancelled. The end message carries the result too, so it stays
// readable while that message is handled. Callers clear imeComposing under the lock first, so one
// composition is ended once.
void EndComposition(HWND window, std::string result) {
    PostTo(window, WM_IME_COMPOSITION, FirstChar(result), result.empty() ? 0 : GCS_RESULTSTR,
           Snapshot(false, "", 0, result));
    PostTo(window, WM_IME_ENDCOMPOSITION, 0, 0, Snapshot(false, "", 0, result));
}

}  // namespace

// Brings the system's text input in line with the window's present state. The decision is made
// under s.mu, the messages and the backend call follow after its release, so callers must not hold
// the lock.
void UpdateTextInput(HWND window) {
    System& s = Sys();
    bool on;
    bool endComposition = false;
    RECT area{};
    {
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        if (!w) return;
        on = s.active == window && w->visible && !w->minimized && Accepting(window);
        if (on) {
            const ImeState* st = ContextState(w->attached);
            const int cw = w->ClientWidth();
            const int ch = w->ClientHeight();
            // The composition window follows a forced position inside the
            // client area; positions outside (the far-off one that hides the
            // system's own composition window) keep the candidates near the
            // bottom of the window instead.
            POINT at{0, ch - 1};
            if (st && (st->form.dwStyle & (CFS_FORCE_POSITION | CFS_POINT)) &&
                st->form.ptCurrentPos.x >= 0 && st->form.ptCurrentPos.x < cw &&
                st->form.ptCurrentPos.y >= 0 && st->form.ptCurrentPos.y < ch)
                at = st->form.ptCurrentPos;
            // The backend wants output pixels while the form holds canvas pixels, so the point
            // goes through the window's viewport; the area is then a single pixel.
            const POINT o = CanvasToOutput(ViewportOf(*w), cw, ch, at);
            area = {o.x, o.y, o.x + 1, o.y + 1};
        }
        // Losing the input method in mid-composition, for instance when the context is closed or
        // detached, cancels it with an empty result.
        if (!on && w->imeComposing) {
            w->imeComposing = false;
            endComposition = true;
        }
        // Returns only when input was off and stays off. When it was on and stays on, the call
        // still goes through, so that a moved composition position reaches the backend.
        if (!on && !w->textInputOn) return;
        w->textInputOn = on;
    }
    if (endComposition) EndComposition(window, "");
    if (s.backend) s.backend->SetTextInput(window, on, area);
}

}  // namespace window::detail

using namespace window::detail;

namespace window::events {

void TextEditing(HWND window, const std::string& utf8, int cursor) {
    System& s = Sys();
    bool start = false;
    {
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        if (!w || !Accepting(window)) return;
        // An empty preedit ends a running composition; without one there is nothing to report.
        if (utf8.empty()) {
            if (!w->imeComposing) return;
            w->imeComposing = false;
        } else {
            start = !w->imeComposing;
            w->imeComposing = true;
        }
    }
    if (utf8.empty()) {
        EndComposition(window, "");
        return;
    }
    if (start) PostTo(window, WM_IME_STARTCOMPOSITION, 0, 0, Snapshot(true, "", 0, ""));
    std::string sjis = os::Utf8ToSjis(utf8);
    // Has to be read before the string is moved into the snapshot below.
    const WPARAM first = FirstChar(sjis);
    const LONG offset = SjisOffset(utf8, std::max(0, cursor));
    PostTo(window, WM_IME_COMPOSITION, first, GCS_COMPSTR | GCS_CURSORPOS,
           Snapshot(true, std::move(sjis), offset, ""));
}

// Committed text may arrive without any preedit. A start message is then posted first, so the
// procedure still sees start, composition and end in order: a direct "あ" gives all three, with
// 0x82A0 and GCS_RESULTSTR in the middle one.
void TextInput(HWND window, const std::string& utf8) {
    System& s = Sys();
    bool start;
    {
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        if (!w || !Accepting(window) || utf8.empty()) return;
        start = !w->imeComposing;
        w->imeComposing = false;
    }
    if (start) PostTo(window, WM_IME_STARTCOMPOSITION, 0, 0, Snapshot(true, "", 0, ""));
    EndComposition(window, os::Utf8ToSjis(utf8));
}

}  // namespace window::events

HIMC ImmGetContext(HWND window) {
    System& s = Started();
    std::lock_guard lock(s.mu);
    WindowRec* w = Find(window);
    return w ? w->attached : nullptr;
}

// ImmGetContext takes no reference, so there is nothing to give back and only the window is
// checked.
BOOL ImmReleaseContext(HWND window, HIMC) { return IsWindow(window); }

HIMC ImmAssociateContext(HWND window, HIMC context) {
    HIMC previous;
    {
        System& s = Started();
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        if (!w) return nullptr;
        // An unknown handle leaves the old attachment in place. The null returned here looks the
        // same as having had no context before.
        if (context && !ContextState(context)) return nullptr;
        previous = w->attached;
        w->attached = context;
    }
    // Takes s.mu itself, hence the block above that ends the lock first.
    UpdateTextInput(window);
    return previous;
}

BOOL ImmGetOpenStatus(HIMC context) {
    System& s = Started();
    std::lock_guard lock(s.mu);
    const ImeState* st = ContextState(context);
    return st && st->open;
}

BOOL ImmSetOpenStatus(HIMC context, BOOL open) {
    std::vector<HWND> windows;
    {
        System& s = Started();
        std::lock_guard lock(s.mu);
        ImeState* st = ContextState(context);
        if (!st) return FALSE;
        // Setting the state it already has succeeds without a notification.
        if (st->open == (open != FALSE)) return TRUE;
        st->open = open != FALSE;
        windows = WindowsOf(context);
    }
    for (HWND h : windows) {
        Deliver(h, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
        UpdateTextInput(h);
    }
    return TRUE;
}

BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD) {
    if (action != NI_COMPOSITIONSTR || (index != CPS_CANCEL && index != CPS_COMPLETE)) return FALSE;
    std::vector<HWND> composing;
    std::string result;
    {
        System& s = Started();
        std::lock_guard lock(s.mu);
        ImeState* st = ContextState(context);
        if (!st) return FALSE;
        // Copied before the composition is cleared below; completing turns the preedit into the
        // result, cancelling leaves the result empty.
        result = index == CPS_COMPLETE ? st->composition : "";
        for (HWND h : WindowsOf(context)) {
            WindowRec* w = Find(h);
            // Several windows can share a context; those without a running composition get no
            // messages.
            if (!w->imeComposing) continue;
            w->imeComposing = false;
            composing.push_back(h);
        }
        st->composing = false;
        st->composition.clear();
        st->cursor = 0;
    }
    for (HWND h : composing) {
        EndComposition(h, result);
        // Restarting the text input makes the system's input method drop its
        // own preedit too.
        System& s = Sys();
        if (s.backend) s.backend->SetTextInput(h, false, RECT{});
        {
            std::lock_guard lock(s.mu);
            // The window is looked up again because the lock was released in between. With the
            // flag cleared, UpdateTextInput turns the input back on if the window still qualifies
            // and otherwise returns without a second call to the backend.
            if (WindowRec* w = Find(h)) w->textInputOn = false;
        }
        UpdateTextInput(h);
    }
    return TRUE;
}

BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form) {
    if (!form) return FALSE;
    std::vector<HWND> windows;
    {
        System& s = Started();
        std::lock_guard lock(s.mu);
        ImeState* st = ContextState(context);
        if (!st) return FALSE;
        st->form = *form;
        windows = WindowsOf(context);
    }
    // Each window with this context passes the new position on to the backend.
    for (HWND h : windows) UpdateTextInput(h);
    return TRUE;
}

LONG ImmGetCompositionStringA(HIMC context, DWORD index, LPVOID buffer, DWORD size) {
    System& s = Started();
    std::lock_guard lock(s.mu);
    const ImeState* st = ContextState(context);
    if (!st) return IMM_ERROR_GENERAL;
    const std::string* text = nullptr;
    switch (index) {
    // The cursor comes back as the return value, a byte offset into the Shift-JIS text; buffer and
    // size are ignored.
    case GCS_CURSORPOS: return st->cursor;
    case GCS_COMPSTR: text = &st->composition; break;
    case GCS_RESULTSTR: text = &st->result; break;
    default: return IMM_ERROR_NODATA;
    }
    const auto needed = static_cast<DWORD>(text->size());
    // Without a buffer the answer is the length in bytes, so a caller can ask for the size first.
    if (size == 0 || !buffer) return static_cast<LONG>(needed);
    // Copies at most size bytes and adds no terminating zero: for "あい" (4 bytes) a size of 10
    // copies 4 and returns 4.
    const DWORD n = std::min(size, needed);
    std::memcpy(buffer, text->data(), n);
    return static_cast<LONG>(n);
}
