// The system list box ("LISTBOX"): keeps its strings and selection; the text
// layer paints it through the painter set with SetListBoxPainter.
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "platform/window/WindowSystem.h"

using namespace window::detail;

namespace window::detail {
namespace {

// Answers the list box's messages from the strings and selection kept in its window record, and
// draws them through a replaceable painter. ListBoxProc sends WM_PAINT to Paint, list-box messages
// to Handle, and the rest to DefWindowProcA. Handle runs under the lock, and a message that may
// change the list is followed by InvalidateRect to ask for a repaint. Paint copies the state under
// the lock and draws after releasing it, so the painter works on a snapshot.
LRESULT Paint(HWND window) {
    ListBoxPainter painter;
    std::vector<std::string> strings;
    int selection;
    int width;
    int height;
    {
        System& s = Sys();
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        if (!w) return 0;
        painter = s.listBoxPainter;
        strings = w->strings;
        selection = w->selection;
        width = w->ClientWidth();
        height = w->ClientHeight();
    }
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    if (painter) {
        const Picture picture = painter(strings, selection, width, height);
        if (!picture.pixels.empty()) {
            // The frame only points at the picture's pixels, so picture must outlive Present. Rows
            // are four bytes per pixel.
            window::Frame frame{picture.pixels.data(), picture.width, picture.height,
                                picture.width * 4, window::FrameFormat::kX8R8G8B8};
            window::Present(window, frame);
        }
    }
    EndPaint(window, &paint);
    return 0;
}

// Under the lock.  Returns the answer of a list-box message.
LRESULT Handle(WindowRec& w, UINT message, WPARAM wparam, LPARAM lparam) {
    // Counted before any change, so LB_ADDSTRING returns the new string's index: 3 when three were
    // there.
    const auto count = static_cast<LRESULT>(w.strings.size());
    // Signed, so that -1 fails the range checks as a negative.
    const auto index = static_cast<intptr_t>(wparam);
    switch (message) {
    case LB_ADDSTRING:
        w.strings.emplace_back(lparam ? reinterpret_cast<const char*>(lparam) : "");
        return count;
    case LB_DELETESTRING:
        if (index < 0 || index >= count) return LB_ERR;
        w.strings.erase(w.strings.begin() + index);
        // Keeps the same string selected: with 4 selected, deleting 2 gives 3, deleting 4 gives
        // -1, and deleting 5 changes nothing.
        if (w.selection >= index) w.selection = w.selection == index ? -1 : w.selection - 1;
        return count - 1;
    case LB_RESETCONTENT:
        w.strings.clear();
        w.selection = -1;
        return LB_OKAY;
    case LB_SETCURSEL:
        if (index < 0 || index >= count) {
            // A bad index, -1 included, also clears the present selection.
            w.selection = -1;
            return LB_ERR;
        }
        w.selection = static_cast<int>(index);
        return index;
    case LB_GETCURSEL: return w.selection < 0 ? LB_ERR : w.selection;
    case LB_GETCOUNT: return count;
    case LB_GETTEXTLEN:
        if (index < 0 || index >= count) return LB_ERR;
        return static_cast<LRESULT>(w.strings[static_cast<size_t>(index)].size());
    case LB_GETTEXT: {
        if (index < 0 || index >= count || !lparam) return LB_ERR;
        const std::string& text = w.strings[static_cast<size_t>(index)];
        // Copies the terminator too, so the buffer needs one byte more than LB_GETTEXTLEN returns.
        std::memcpy(reinterpret_cast<char*>(lparam), text.c_str(), text.size() + 1);
        return static_cast<LRESULT>(text.size());
    }
    default: return 0;
    }
}

}  // namespace

Picture PaintListBox(const std::vector<std::string>& strings, int selection, int width, int height) {
    Picture picture;
    picture.pixels = gdi::PaintList(strings, selection, width, height);
    if (picture.pixels.empty()) return picture;
    picture.width = width;
    picture.height = height;
    return picture;
}

LRESULT ListBoxProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) return Paint(window);
    if (message < LB_ADDSTRING || message > LB_GETCOUNT) {
        return DefWindowProcA(window, message, wparam, lparam);
    }
    LRESULT result;
    {
        System& s = Sys();
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        if (!w) return LB_ERR;
        result = Handle(*w, message, wparam, lparam);
    }
    // The four queries change nothing and need no repaint.
    if (message != LB_GETCOUNT && message != LB_GETCURSEL && message != LB_GETTEXT &&
        message != LB_GETTEXTLEN)
        InvalidateRect(window, nullptr, FALSE);
    return result;
}

}  // namespace window::detail

namespace window {

std::vector<std::string> ListBoxStrings(HWND listBox) {
    System& s = Started();
    std::lock_guard lock(s.mu);
    WindowRec* w = Find(listBox);
    return w ? w->strings : std::vector<std::string>{};
}

int ListBoxSelection(HWND listBox) {
    System& s = Started();
    std::lock_guard lock(s.mu);
    WindowRec* w = Find(listBox);
    // -1 stands both for no selection and for an unknown window.
    return w ? w->selection : -1;
}

void SetListBoxPainter(ListBoxPainter painter) {
    System& s = Started();
    std::lock_guard lock(s.mu);
    // An empty painter brings back the default, PaintListBox.
    s.listBoxPainter = painter ? std::move(painter) : ListBoxPainter(PaintListBox);
}

}  // namespace window
