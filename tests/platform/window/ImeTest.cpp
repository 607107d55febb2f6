/*
 * Drives a text field with simulated input-method events and checks what its window procedure can
 * read from the composition context at the moment each message arrives. The procedure stores a
 * snapshot per message in a global list, which the tests then compare by position. Events come
 * from the test as UTF-8 text with a cursor counted in characters, while the reads come back as
 * Shift-JIS with a cursor counted in bytes. Reads appear once the queue is pumped, so a test
 * raises events, pumps, and only then looks at the list.
 */
#include <string>

#include "WindowFixture.h"
#include "platform/os/ShiftJis.h"

namespace window::testing {
namespace {

// What a text-entry field reads while it handles each composition message.
struct Read {
    UINT message;
    LPARAM lparam;
    std::string composition;
    LONG cursor;
    std::string result;
};
std::vector<Read> g_reads;

// Asks twice: a null buffer gives the size in bytes, then the second call fills a string of that
// size. Error codes are negative, so the size is clamped to 0 and a failed query reads as an empty
// string.
std::string ReadString(HIMC context, DWORD index) {
    const LONG size = ImmGetCompositionStringA(context, index, nullptr, 0);
    std::string s(static_cast<size_t>(std::max<LONG>(size, 0)), '\0');
    ImmGetCompositionStringA(context, index, s.data(), static_cast<DWORD>(s.size()));
    return s;
}

// Takes the snapshot inside the handler because the composition and result strings change from one
// message to the next; reading them after the pump would show just the final state.
LRESULT FieldProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_IME_STARTCOMPOSITION || m == WM_IME_COMPOSITION || m == WM_IME_ENDCOMPOSITION ||
        m == WM_IME_NOTIFY) {
        HIMC context = ImmGetContext(h);
        // WM_IME_NOTIFY carries its command in wParam, the composition messages their flags in
        // lParam. Both are kept in the one lparam field.
        g_reads.push_back({m, m == WM_IME_NOTIFY ? static_cast<LPARAM>(w) : l,
                           ReadString(context, GCS_COMPSTR),
                           ImmGetCompositionStringA(context, GCS_CURSORPOS, nullptr, 0),
                           ReadString(context, GCS_RESULTSTR)});
        ImmReleaseContext(h, context);
        return 1;
    }
    return DefWindowProcA(h, m, w, l);
}

class ImeTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = FieldProc;
        wc.lpszClassName = "Field";
        RegisterClassExA(&wc);
        window_ = CreateWindowExA(0, "Field", "", WS_VISIBLE | WS_POPUP, 0, 0, 800, 600, nullptr,
                                  nullptr, nullptr, nullptr);
        context_ = ImmGetContext(window_);
        // Messages caused by creating the window are handled and dropped here, so g_reads[0] is
        // the first one a test causes itself.
        PumpAll();
        g_reads.clear();
    }
    HWND window_ = nullptr;
    HIMC context_ = nullptr;
};

TEST_F(ImeTest, DetachedContextTakesNoText) {
    ASSERT_NE(context_, nullptr);
    // The call hands back the context that was attached before: context_ here, and null when it is
    // attached again below.
    EXPECT_EQ(ImmAssociateContext(window_, nullptr), context_);
    EXPECT_EQ(ImmGetContext(window_), nullptr);
    events::TextEditing(window_, "にほん", 3);
    events::TextInput(window_, "日本");
    PumpAll();
    EXPECT_TRUE(g_reads.empty());
    EXPECT_EQ(ImmAssociateContext(window_, context_), nullptr);
    EXPECT_EQ(ImmGetContext(window_), context_);
}

TEST_F(ImeTest, CompositionReadsAsShiftJisWithAByteCursor) {
    ASSERT_TRUE(ImmSetOpenStatus(context_, TRUE));
    EXPECT_TRUE(ImmGetOpenStatus(context_));
    events::TextEditing(window_, "aにほ", 2);
    events::TextEditing(window_, "aにほん", 4);
    events::TextInput(window_, "a日本");
    PumpAll();
    // One notification for opening, one start, one composition message for each of the two edits,
    // one for the result, and one end.
    ASSERT_EQ(g_reads.size(), 6u);
    EXPECT_EQ(g_reads[0].message, WM_IME_NOTIFY);
    EXPECT_EQ(g_reads[0].lparam, static_cast<LPARAM>(IMN_SETOPENSTATUS));
    EXPECT_EQ(g_reads[1].message, WM_IME_STARTCOMPOSITION);
    EXPECT_EQ(g_reads[2].message, WM_IME_COMPOSITION);
    EXPECT_EQ(g_reads[2].lparam, static_cast<LPARAM>(GCS_COMPSTR | GCS_CURSORPOS));
    EXPECT_EQ(g_reads[2].composition, SJIS("aにほ"));
    EXPECT_EQ(g_reads[2].cursor, 3);  // "a" and one two-byte character
    EXPECT_EQ(g_reads[3].composition, SJIS("aにほん"));
    // The cursor stands after four characters: one byte for "a" and two for each of the three
    // kana, 1 + 3 * 2 = 7.
    EXPECT_EQ(g_reads[3].cursor, 7);
    EXPECT_EQ(g_reads[4].message, WM_IME_COMPOSITION);
    EXPECT_EQ(g_reads[4].lparam, static_cast<LPARAM>(GCS_RESULTSTR));
    EXPECT_EQ(g_reads[5].message, WM_IME_ENDCOMPOSITION);
    EXPECT_EQ(g_reads[5].result, SJIS("a日本"));
    EXPECT_EQ(g_reads[5].composition, "");
}

TEST_F(ImeTest, CancelEndsTheCompositionWithoutAResult) {
    ImmSetOpenStatus(context_, TRUE);
    events::TextEditing(window_, "かな", 2);
    PumpAll();
    g_reads.clear();
    ASSERT_TRUE(ImmNotifyIME(context_, NI_COMPOSITIONSTR, CPS_CANCEL, 0));
    PumpAll();
    ASSERT_EQ(g_reads.size(), 2u);
    EXPECT_EQ(g_reads[1].message, WM_IME_ENDCOMPOSITION);
    EXPECT_EQ(g_reads[1].result, "");
    // A new composition starts afresh.
    events::TextEditing(window_, "か", 1);
    PumpAll();
    // The list was not cleared after the cancel, whose two entries are 0 and 1, so the new
    // composition begins at entry 2.
    EXPECT_EQ(g_reads[2].message, WM_IME_STARTCOMPOSITION);
}

TEST_F(ImeTest, ShortBuffersGetWhatFits) {
    ImmSetOpenStatus(context_, TRUE);
    events::TextEditing(window_, "にほん", 0);
    PumpAll();
    char buffer[3] = {};
    // The text takes six bytes, so three bytes hold the first character and half of the second.
    // The copy is cut by bytes, not at a character boundary.
    EXPECT_EQ(ImmGetCompositionStringA(context_, GCS_COMPSTR, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), std::string(SJIS("にほん")).substr(0, 3));
    EXPECT_EQ(ImmGetCompositionStringA(nullptr, GCS_COMPSTR, buffer, 3), IMM_ERROR_GENERAL);
}

TEST_F(ImeTest, ClosingWhileComposingEndsTheComposition) {
    ImmSetOpenStatus(context_, TRUE);
    events::TextEditing(window_, "か", 1);
    // Nothing is pumped between the edit and the close, so the messages of both are handled in one
    // go and the end has to come last.
    ImmSetOpenStatus(context_, FALSE);
    PumpAll();
    ASSERT_FALSE(g_reads.empty());
    EXPECT_EQ(g_reads.back().message, WM_IME_ENDCOMPOSITION);
    COMPOSITIONFORM form{CFS_FORCE_POSITION, {static_cast<LONG>(0xefffffff), static_cast<LONG>(0xefffffff)}, {}};
    EXPECT_TRUE(ImmSetCompositionWindow(context_, &form));
    form.dwStyle = CFS_DEFAULT;
    EXPECT_TRUE(ImmSetCompositionWindow(context_, &form));
}

}  // namespace
}  // namespace window::testing
