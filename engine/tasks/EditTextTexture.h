// A one-line text-entry field drawn with textures, for typing Japanese text
// through the input method (save comments, names).  The entered text is a
// string texture; the input method's composition is drawn by the field
// itself at the caret, over a plain box, while the input method's own
// composition window is kept off the screen; the caret blinks.
//
// The field takes its keys and the input method's messages as a message hook
// of the program window.  Text is Shift-JIS; the cursor counts characters.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/WinMsgHook.h"
#include "engine/graphics/TextureMulti.h"
#include "engine/tasks/StringTexture.h"
#include "engine/tasks/Task.h"

namespace DuruZudo {

class CEditTextTexture : public TovoGameSDK4th::Base::AppFrame::IWinMsgHook, public ITask {
public:
    using CTextureMulti = TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti;

    // Hooks the field into the current thread's application window.
    CEditTextTexture();
    ~CEditTextTexture() override;
    CEditTextTexture(const CEditTextTexture&) = delete;
    CEditTextTexture& operator=(const CEditTextTexture&) = delete;

    // ---- IWinMsgHook: keys and the input method while enabled ----
    LRESULT OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

    // ---- ITask ----
    void Initialize() override {}
    // The caret's blink and both strings.
    void Update() override;
    // The text, the composition over its box, the caret.
    void Draw() override;
    void Restore() override;
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    // Starts entry: the input method attached and open, the caret at the start.
    bool Enable();
    // Ends entry: the composition cancelled, the input method closed and detached.
    void Disable();
    bool IsEnable() const { return m_Enabled; }
    // Shows and keeps the text; the cursor stays where it was.
    void SetText(const std::string& text);
    std::string GetText() const { return m_EnteredText; }
    void SetPos(int x, int y);
    // Places the caret again, first after the last character when asked.
    void UpdateCursor(bool toEnd);
    // Takes effect when the caret is made again (Enable).
    void SetCaretWidth(int pixels) { m_CaretWidth = pixels; }
    void SetCaretColor(uint32_t argb);
    void SetCompositionColor(uint32_t argb);
    CFont& GetFont() { return m_Text.GetFont(); }
    CFont& GetCompositionFont() { return m_Composition.GetFont(); }

    // For checks: where the caret and the composition box stand, and the
    // composition text.
    void GetCaretPos(int* x, int* y) const;
    void GetCompositionPos(int* x, int* y) const;
    std::string GetCompositionText() const { return m_CompositionText; }
    int GetCursorColumn() const { return m_Column; }
    int GetCompositionCursor() const { return m_CompositionCursor; }
    bool IsCaretVisible() const { return m_Blinking && m_CaretAlpha != 0; }
    bool IsCompositionShown() const { return m_CompositionShown; }

private:
    struct Point {
        int x = 0, y = 0;
    };

    // Line, column and composition cursor clamped to the characters there.
    void _ClampCursor();
    void _SetCursor(int line, int column);
    // The point after `column` characters of `line` of the string; `inset`
    // takes the effect extent off the point after the last character.
    Point _PointOf(CStringTexture& string, int line, int column, bool isText, bool inset);
    void _PlaceCaret();
    void _PlaceComposition();
    void _SetCompositionText(const std::string& text);
    void _ClearComposition();
    void _ShowText();
    void _RestartBlink();
    void _Blink();
    // Back, Left, Right and Delete edit or move; other keys do nothing.
    void _OnKey(WPARAM key);
    void _OnEndComposition();
    // ImmGetContext on the field's window, or null.
    HIMC _Context();
    void _ReleaseContext(HIMC context);

    HWND m_Window;
    CStringTexture m_Text;
    CStringTexture m_Composition;
    CTextureMulti m_Caret;
    CTextureMulti m_Underlay;
    std::string m_EnteredText;
    std::string m_CompositionText;
    bool m_Enabled = false;
    bool m_Composing = false;
    bool m_CompositionShown = false;
    bool m_Blinking = false;
    uint32_t m_CaretColor = 0xff000000;
    int m_BlinkPeriod = 30;
    int m_Line = 0, m_Column = 0;
    int m_BlinkCounter = 0;
    int m_CaretWidth = 2;
    int m_CaretAlpha = 0;
    int m_CaretX = 0, m_CaretY = 0;
    int m_CompositionCursor = 0;
    uint32_t m_CompositionColor = 0xffffffff;
    int m_UnderlayX = 0, m_UnderlayY = 0;
};

}  // namespace DuruZudo
