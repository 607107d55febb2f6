// The text-entry field on the headless window: the input method's Japanese
// composition and result arrive as window messages (through the window
// layer's input-method events), keys move the caret and delete, the result
// is cut at 46 bytes on a character boundary, the caret blinks and the
// composition is drawn over its box.
//
// Fonts are the fixed-pitch Gothic at 24 pixels, outlined: a double-byte
// character advances 24 pixels, is 26 wide and stands 2 pixels above its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/pixel/MulTable.h"
#include "engine/tasks/EditTextTexture.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/Imm.h"
#include "platform/window/Window.h"
#include "tests/engine/graphics/TextureFixture.h"

namespace {

using DuruZudo::CEditTextTexture;

class EditTextTextureTest : public gloam::testing::TextureFixtureT<320, 120> {
protected:
    void SetUp() override {
        TovoGameSDK4th::Base::Graphics::InitBlendTables();
        TextureFixtureT::SetUp();
        field = std::make_unique<CEditTextTexture>();
    }
    void TearDown() override {
        field.reset();
        TextureFixtureT::TearDown();
    }

    static void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    void Press(BYTE key) {
        window::events::Key(hwnd, key, true);
        window::events::Key(hwnd, key, false);
        Pump();
    }
    // The input method's running composition (UTF-8; the cursor in characters).
    void Compose(const std::string& utf8, int cursor) {
        window::events::TextEditing(hwnd, utf8, cursor);
        Pump();
    }
    void Commit(const std::string& utf8) {
        window::events::TextInput(hwnd, utf8);
        Pump();
    }
    std::pair<int, int> Caret() const {
        std::pair<int, int> p;
        field->GetCaretPos(&p.first, &p.second);
        return p;
    }

    std::unique_ptr<CEditTextTexture> field;
};

TEST_F(EditTextTextureTest, EnableAttachesAndOpensTheInputMethodAndDisableTakesItAway) {
    EXPECT_EQ(ImmGetContext(hwnd), nullptr);  // the window keeps it detached
    EXPECT_FALSE(field->IsEnable());
    EXPECT_TRUE(field->Enable());
    EXPECT_TRUE(field->IsEnable());
    HIMC context = ImmGetContext(hwnd);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(ImmGetOpenStatus(context));

    field->SetText("AB");
    Compose("か", 1);
    EXPECT_TRUE(field->IsCompositionShown());
    field->Disable();
    EXPECT_FALSE(field->IsEnable());
    EXPECT_EQ(field->GetCompositionText(), "");
    EXPECT_FALSE(ImmGetOpenStatus(context));
    EXPECT_EQ(ImmGetContext(hwnd), nullptr);
    Pump();  // the cancelled composition's end reaches a disabled field
    EXPECT_EQ(field->GetText(), "AB");

    // The text survives; the cursor starts again at the start.
    field->UpdateCursor(true);
    EXPECT_EQ(field->GetCursorColumn(), 2);
    field->Enable();
    EXPECT_EQ(field->GetCursorColumn(), 0);
    EXPECT_EQ(field->GetText(), "AB");
    EXPECT_TRUE(ImmGetOpenStatus(ImmGetContext(hwnd)));
}

TEST_F(EditTextTextureTest, AJapaneseCompositionIsDrawnAtTheCaretAndItsResultEntersTheText) {
    field->Enable();
    field->SetPos(100, 40);
    EXPECT_EQ(Caret(), std::make_pair(100, 40));

    Compose("にほん", 2);
    EXPECT_TRUE(field->IsCompositionShown());
    EXPECT_EQ(field->GetCompositionText(), SJIS("にほん"));
    EXPECT_EQ(field->GetCompositionCursor(), 2);  // the input method's byte offset 4
    int x = 0, y = 0;
    field->GetCompositionPos(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 40);
    // The caret stands before the composition's third character.
    EXPECT_EQ(Caret(), std::make_pair(100 + 48, 38));

    Commit("日本");
    EXPECT_EQ(field->GetText(), SJIS("日本"));
    EXPECT_EQ(field->GetCompositionText(), "");
    EXPECT_EQ(field->GetCursorColumn(), 2);
    // Until the next frame the keys that confirmed the composition are ignored.
    Press(VK_BACK);
    EXPECT_EQ(field->GetText(), SJIS("日本"));
    field->Update();
    EXPECT_FALSE(field->IsCompositionShown());
    EXPECT_EQ(Caret(), std::make_pair(124 + 26, 38));  // after the last character
    Press(VK_BACK);
    EXPECT_EQ(field->GetText(), SJIS("日"));
    EXPECT_EQ(Caret(), std::make_pair(100 + 26, 38));

    // A second composition goes in at the caret.
    Press(VK_LEFT);
    Compose("あ", 1);
    field->GetCompositionPos(&x, &y);
    EXPECT_EQ(x, 100);
    Commit("亜");
    field->Update();
    EXPECT_EQ(field->GetText(), std::string(SJIS("亜日")));
    EXPECT_EQ(field->GetCursorColumn(), 1);
}

TEST_F(EditTextTextureTest, KeysMoveTheCaretAndDeleteCharacters) {
    field->SetText(std::string("A") + SJIS("字") + "B");
    field->Enable();
    struct Step {
        BYTE key;
        const char* text;  // UTF-8
        int column;
    };
    const Step steps[] = {
        {VK_BACK, "A字B", 0},    // nothing before the caret
        {VK_LEFT, "A字B", 0},    // already at the start
        {VK_DELETE, "字B", 0},
        {VK_RIGHT, "字B", 1},
        {VK_RIGHT, "字B", 2},
        {VK_RIGHT, "字B", 2},    // already at the end
        {VK_DELETE, "字B", 2},   // nothing after the caret
        {VK_LEFT, "字B", 1},
        {VK_BACK, "B", 0},
        {VK_DELETE, "", 0},
        {VK_BACK, "", 0},
    };
    for (const Step& s : steps) {
        Press(s.key);
        EXPECT_EQ(field->GetText(), os::Utf8ToSjis(s.text)) << s.text;
        EXPECT_EQ(field->GetCursorColumn(), s.column) << s.text;
    }
}

TEST_F(EditTextTextureTest, AResultIsCutAt46BytesOnACharacterBoundary) {
    struct Case {
        const char* name;
        std::string text;
        int column;
        const char* result;  // UTF-8
        std::string entered;
        int cursor;
    };
    const std::string a44(44, 'a'), a45(45, 'a');
    const std::vector<Case> cases = {
        {"46 bytes fit", a44, 44, "字", a44 + SJIS("字"), 45},
        {"47 bytes: one byte goes", a45, 45, "bc", a45 + "b", 46},
        {"a double-byte character across byte 46 goes whole", a45, 45, "字", a45, 45},
        {"the cut takes the end of the text", a44, 0, "字字", SJIS("字字") + std::string(42, 'a'), 2},
        {"in the middle", "AB", 1, "字", "A" + std::string(SJIS("字")) + "B", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->SetText(c.text);
        field->Enable();
        for (int i = 0; i < c.column; ++i) Press(VK_RIGHT);
        Commit(c.result);
        field->Update();
        EXPECT_EQ(field->GetText(), c.entered);
        EXPECT_EQ(field->GetCursorColumn(), c.cursor);
    }
}

TEST_F(EditTextTextureTest, AnswersTheMessagesItTakes) {
    const struct {
        UINT message;
        WPARAM wparam;
        LRESULT enabled;
    } cases[] = {
        {WM_KEYDOWN, VK_LEFT, 1},  {WM_KEYDOWN, VK_BACK, 1},   {WM_KEYDOWN, 'A', 0},
        {WM_KEYDOWN, VK_RETURN, 0}, {WM_IME_SETCONTEXT, 1, 1},  {WM_IME_NOTIFY, IMN_CLOSESTATUSWINDOW, 1},
        {WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1}, {WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0}, {WM_CHAR, 'A', 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(field->OnMessage(hwnd, c.message, c.wparam, 0), 0) << c.message << " " << c.wparam;
    }
    field->Enable();
    for (const auto& c : cases) {
        EXPECT_EQ(field->OnMessage(hwnd, c.message, c.wparam, 0), c.enabled) << c.message << " " << c.wparam;
    }
    // A key reopens a closed input method.
    HIMC context = ImmGetContext(hwnd);
    ImmSetOpenStatus(context, FALSE);
    field->OnMessage(hwnd, WM_KEYDOWN, 'A', 0);
    EXPECT_TRUE(ImmGetOpenStatus(context));
}

TEST_F(EditTextTextureTest, TheCaretBlinksAndAKeyRestartsTheBlink) {
    field->SetText("AB");
    field->Enable();
    std::string seen;
    for (int i = 0; i < 64; ++i) {
        field->Update();
        seen += field->IsCaretVisible() ? '1' : '0';
    }
    EXPECT_EQ(seen, std::string(31, '1') + std::string(30, '0') + "111");
    while (field->IsCaretVisible()) field->Update();
    Press(VK_RIGHT);
    EXPECT_TRUE(field->IsCaretVisible());
    for (int i = 0; i < 31; ++i) field->Update();
    EXPECT_TRUE(field->IsCaretVisible());
    field->Update();
    EXPECT_FALSE(field->IsCaretVisible());
}

// The picture: the caret in its colour, the composition's box under the
// composition until the input method gives its result, nothing of either
// once entry ends.
TEST_F(EditTextTextureTest, DrawsTheCaretAndTheCompositionBox) {
    constexpr D3DCOLOR kBack = 0xff000040;
    constexpr uint32_t kCaret = 0xff0000, kBox = 0x00ff00;
    field->SetCaretColor(0xff000000 | kCaret);
    field->SetCompositionColor(0xff000000 | kBox);
    field->Enable();
    field->SetPos(20, 30);
    auto frame = [&] {
        Render(kBack, [&] { field->Draw(); });
    };
    auto Count = [&](uint32_t rgb) { return std::count(capture.pixels.begin(), capture.pixels.end(), rgb); };
    constexpr uint32_t kCompositionInk = 0x32ffff;  // the inside of its glyphs
    frame();
    for (int y = 30; y < 30 + 24; ++y) {
        EXPECT_EQ(capture.At(20, y), kCaret) << y;
        EXPECT_EQ(capture.At(21, y), kCaret) << y;
        EXPECT_EQ(capture.At(22, y), kBack & 0xffffff) << y;
    }
    EXPECT_EQ(capture.At(20, 29), kBack & 0xffffff);
    EXPECT_EQ(capture.At(20, 54), kBack & 0xffffff);

    Compose("かな", 2);
    frame();
    // The box covers the composition (two outlined characters from 2 pixels
    // above the line to its bottom: 50 x 24) and the caret stands after it.
    int box = 0, outside = 0;
    for (int y = 0; y < kScreenH; ++y) {
        for (int x = 0; x < kScreenW; ++x) {
            if (capture.At(x, y) != kBox) continue;
            const bool in = x >= 20 && x < 20 + 50 && y >= 30 && y < 30 + 24;
            (in ? box : outside) += 1;
        }
    }
    EXPECT_GT(box, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(Caret(), std::make_pair(20 + 24 + 26, 28));
    EXPECT_EQ(capture.At(70, 40), kCaret);
    EXPECT_GT(Count(kCompositionInk), 0);

    // The result leaves the composition and its box off the screen at once;
    // the text shows it in white.
    Commit("仮名");
    frame();
    EXPECT_EQ(Count(kCompositionInk), 0);
    EXPECT_EQ(Count(kBox), 0);
    EXPECT_GT(Count(0xffffff), 0);

    field->Disable();
    frame();
    for (uint32_t p : capture.pixels) {
        EXPECT_NE(p, kBox);
        EXPECT_NE(p, kCaret);
    }
}

}  // namespace
