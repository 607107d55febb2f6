#include "engine/tasks/EditTextTexture.h"

#include <algorithm>

#include "engine/base/AppBase.h"
#include "engine/base/AppManager.h"
#include "engine/base/Utility.h"
#include "engine/base/Window.h"
#include "platform/window/Imm.h"

namespace DuruZudo {

using namespace TovoGameSDK4th::Base::AppFrame;
using TovoGameSDK4th::Base::Auxiliary::IsSJISLeadByte;

namespace {

constexpr int kFontSize = 24;
constexpr uint32_t kTextColor = 0x00ffffff;
constexpr uint32_t kCompositionTextColor = 0x0032ffff;
constexpr int kTextColumns = 46;
constexpr int kCompositionColumns = 200;
// Where the input method's own composition window goes: far off the screen.
constexpr LONG kOffScreen = static_cast<LONG>(0xefffffff);

// Bytes of the Shift-JIS character at `i`.
size_t CharLength(const std::string& text, size_t i) {
    return IsSJISLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// The byte offset of the first `chars` characters.
size_t ByteOffset(const std::string& text, int chars) {
    size_t i = 0;
    for (int n = 0; n < chars && i < text.size(); ++n) i += CharLength(text, i);
    return i;
}

int CharCount(const std::string& text) {
    int n = 0;
    for (size_t i = 0; i < text.size(); i += CharLength(text, i)) ++n;
    return n;
}

// The characters before the byte offset; 0 for an offset inside a character.
int CharIndex(const std::string& text, size_t offset) {
    int n = 0;
    for (size_t i = 0; i < offset && i < text.size(); ++n) {
        const size_t next = i + CharLength(text, i);
        if (next > offset) return 0;
        i = next;
    }
    return n;
}

// The text cut after the last whole character that fits in `bytes`.
std::string CutToBytes(const std::string& text, size_t bytes) {
    size_t i = 0;
    while (i < text.size() && i + CharLength(text, i) <= bytes) i += CharLength(text, i);
    return text.substr(0, i);
}

std::string ReadCompositionString(HIMC context, DWORD index) {
    const LONG size = ImmGetCompositionStringA(context, index, nullptr, 0);
    if (size <= 0) return std::string();
    std::string text(static_cast<size_t>(size), '\0');
    const LONG read = ImmGetCompositionStringA(context, index, text.data(), static_cast<DWORD>(size));
    text.resize(static_cast<size_t>(std::clamp<LONG>(read, 0, size)));
    return text;
}

bool IsEditKey(WPARAM key) { return key == VK_BACK || key == VK_LEFT || key == VK_RIGHT || key == VK_DELETE; }

void SetUpString(CStringTexture& string, int columns, uint32_t color) {
    string.SetMaxLineNum(1);
    string.SetMaxCharNum(columns);
    string.GetFont().SetSize(kFontSize, 0);
    string.SetFontColor(color);
    string.SetTextVariant(2);
    string.SetTextKind(2);
}

// A texture of the size filled with the colour; released when that fails.
void MakeFilled(CEditTextTexture::CTextureMulti& texture, int width, int height, uint32_t color) {
    texture.Release();
    if (!texture.Create(width, height, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false) || !texture.Fill(color)) {
        texture.Release();
    }
}

void Refill(CEditTextTexture::CTextureMulti& texture, uint32_t color) {
    if (texture.IsCreated()) texture.Fill(color);
}

}  // namespace

CEditTextTexture::CEditTextTexture() : m_Window(GetCurrentHWnd()) {
    SetUpString(m_Text, kTextColumns, kTextColor);
    SetUpString(m_Composition, kCompositionColumns, kCompositionTextColor);
    AddWinMsgHook(this);
    SetPos(0, 0);
    SetCompositionColor(0xffffffff);
    SetText("");
}

CEditTextTexture::~CEditTextTexture() { RemoveWinMsgHook(this); }

HIMC CEditTextTexture::_Context() { return m_Window != nullptr ? ImmGetContext(m_Window) : nullptr; }

void CEditTextTexture::_ReleaseContext(HIMC context) {
    if (context != nullptr) ImmReleaseContext(m_Window, context);
}

// ---- entry on and off ----

bool CEditTextTexture::Enable() {
    IAppBase* app = GetCurrentApp(m_Window);
    IWindow* window = app != nullptr ? app->GetWindow() : nullptr;
    if (window != nullptr && window->GetIME() != nullptr) window->GetIME()->Enable();

    m_Enabled = true;
    m_Composing = m_CompositionShown = false;
    m_Line = m_Column = m_CompositionCursor = 0;
    int extentY = 0;
    m_Text.GetEffectExtent(nullptr, &extentY);
    MakeFilled(m_Caret, m_CaretWidth, m_Text.GetFont().GetSize().cy + extentY, m_CaretColor);
    _RestartBlink();
    _PlaceCaret();

    if (HIMC context = _Context()) {
        ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
        ImmSetOpenStatus(context, TRUE);
        const COMPOSITIONFORM form{CFS_FORCE_POSITION, {kOffScreen, kOffScreen}, {}};
        ImmSetCompositionWindow(context, &form);
        _ReleaseContext(context);
    }
    return true;
}

void CEditTextTexture::Disable() {
    m_Enabled = m_Composing = m_CompositionShown = false;
    _ClearComposition();
    m_Caret.Release();
    if (HIMC context = _Context()) {
        ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
        const COMPOSITIONFORM form{CFS_DEFAULT, {0, 0}, {}};
        ImmSetCompositionWindow(context, &form);
        ImmSetOpenStatus(context, FALSE);
        _ReleaseContext(context);
    }
    IAppBase* app = GetCurrentApp(m_Window);
    IWindow* window = app != nullptr ? app->GetWindow() : nullptr;
    if (window != nullptr && window->GetIME() != nullptr) window->GetIME()->Disable();
}

// ---- text, position, colours ----

void CEditTextTexture::_ShowText() {
    m_Text.SetString(m_EnteredText);
    m_Text.ShowNow();
}

void CEditTextTexture::SetText(const std::string& text) {
    m_EnteredText = text;
    _ShowText();
}

void CEditTextTexture::SetPos(int x, int y) {
    m_Text.SetPos(x, y);
    _PlaceComposition();
    _PlaceCaret();
}

void CEditTextTexture::UpdateCursor(bool toEnd) {
    if (toEnd) m_Line = 0, m_Column = m_Text.GetCharNum(0);
    _PlaceCaret();
}

void CEditTextTexture::SetCaretColor(uint32_t argb) {
    m_CaretColor = argb;
    Refill(m_Caret, argb);
}

void CEditTextTexture::SetCompositionColor(uint32_t argb) {
    m_CompositionColor = argb;
    if (m_CompositionShown) Refill(m_Underlay, argb);
}

void CEditTextTexture::GetCaretPos(int* x, int* y) const {
    if (x != nullptr) *x = m_CaretX;
    if (y != nullptr) *y = m_CaretY;
}

void CEditTextTexture::GetCompositionPos(int* x, int* y) const {
    if (x != nullptr) *x = m_UnderlayX;
    if (y != nullptr) *y = m_UnderlayY;
}

// ---- caret and composition placement ----

void CEditTextTexture::_ClampCursor() {
    m_Line = std::max(0, std::min(m_Line, m_Text.GetLineNum() - 1));
    m_Column = std::max(0, std::min(m_Column, m_Text.GetCharNum(m_Line)));
    m_CompositionCursor = std::max(0, std::min(m_CompositionCursor, m_Composition.GetCharNum(0)));
}

void CEditTextTexture::_SetCursor(int line, int column) {
    m_Line = line, m_Column = column;
    _PlaceCaret();
}

CEditTextTexture::Point CEditTextTexture::_PointOf(CStringTexture& string, int line, int column, bool isText,
                                                   bool inset) {
    Point p;
    const int count = string.GetCharNum(line);
    if (column < count) {
        string.GetCharPos(line, column, &p.x, &p.y);
        return p;
    }
    int extentX = 0, extentY = 0;
    string.GetEffectExtent(&extentX, &extentY);
    if (count == 0) {
        string.GetPos(&p.x, &p.y);
        if (isText) p.y += line * (string.GetFont().GetSize().cy + string.GetLineInterval()) - extentY;
        return p;
    }
    int width = 0;
    string.GetCharPos(line, count - 1, &p.x, &p.y);
    string.GetCharSize(line, count - 1, &width, nullptr);
    p.x += width + string.GetUserValue() - (inset ? extentX : 0);
    return p;
}

void CEditTextTexture::_PlaceCaret() {
    _ClampCursor();
    const Point p = m_CompositionShown ? _PointOf(m_Composition, 0, m_CompositionCursor, false, false)
                                       : _PointOf(m_Text, m_Line, m_Column, true, false);
    m_CaretX = p.x, m_CaretY = p.y;
}

void CEditTextTexture::_PlaceComposition() {
    _ClampCursor();
    const Point p = _PointOf(m_Text, m_Line, m_Column, true, true);
    int extentY = 0;
    m_Text.GetEffectExtent(nullptr, &extentY);
    m_UnderlayX = p.x, m_UnderlayY = p.y - extentY;
    m_Composition.SetPos(p.x, p.y + extentY);
}

void CEditTextTexture::_SetCompositionText(const std::string& text) {
    m_Composition.SetString(text);
    m_Composition.ShowNow();
    m_CompositionText = text;
    int width = 0, height = 0, extentY = 0;
    m_Composition.GetSize(&width, &height);
    m_Text.GetEffectExtent(nullptr, &extentY);
    MakeFilled(m_Underlay, width, height + 2 * extentY, m_CompositionColor);
    _PlaceComposition();
    _PlaceCaret();
}

void CEditTextTexture::_ClearComposition() {
    m_Underlay.Release();
    m_Composition.Clear();
    m_CompositionText.clear();
}

// ---- frame ----

void CEditTextTexture::_RestartBlink() {
    m_BlinkCounter = 0;
    m_Blinking = true;
    m_CaretAlpha = 255;
}

void CEditTextTexture::_Blink() {
    if (m_BlinkCounter > 2 * m_BlinkPeriod) {
        m_BlinkCounter = 0;
        m_CaretAlpha = 255;
    } else if (m_BlinkCounter > m_BlinkPeriod) {
        m_CaretAlpha = 0;
    }
    ++m_BlinkCounter;
}

void CEditTextTexture::Update() {
    if (m_Blinking) _Blink();
    m_Text.Update();
    m_Composition.Update();
    if (m_Composing || !m_CompositionShown) return;
    // The first frame after the composition ended: keys edit again, and the
    // caret goes back into the text.
    m_CompositionShown = false;
    _PlaceCaret();
}

void CEditTextTexture::Draw() {
    m_Text.Draw();
    if (m_CompositionShown) {
        m_Underlay.Draw(static_cast<float>(m_UnderlayX), static_cast<float>(m_UnderlayY), 0xffffffff);
    }
    m_Composition.Draw();
    if (m_Blinking && m_CaretAlpha != 0) {
        m_Caret.Draw(static_cast<float>(m_CaretX), static_cast<float>(m_CaretY), 0xffffffff);
    }
}

void CEditTextTexture::Restore() {
    m_Text.Restore();
    m_Composition.Restore();
    Refill(m_Caret, m_CaretColor);
    Refill(m_Underlay, m_CompositionColor);
}

// ---- messages ----

void CEditTextTexture::_OnKey(WPARAM key) {
    const size_t at = ByteOffset(m_EnteredText, m_Column);
    switch (key) {
    case VK_BACK:
        if (m_Column > 0) {
            const size_t before = ByteOffset(m_EnteredText, m_Column - 1);
            m_EnteredText.erase(before, at - before);
            _ShowText();
            --m_Column;
        }
        break;
    case VK_LEFT: --m_Column; break;
    case VK_RIGHT: ++m_Column; break;
    case VK_DELETE:
        if (m_Column < m_Text.GetCharNum(m_Line) && at < m_EnteredText.size()) {
            m_EnteredText.erase(at, CharLength(m_EnteredText, at));
            _ShowText();
        }
        break;
    default: return;
    }
    _RestartBlink();
    _SetCursor(m_Line, m_Column);
}

void CEditTextTexture::_OnEndComposition() {
    m_Composing = false;
    m_CompositionCursor = 0;
    std::string result;
    if (HIMC context = _Context()) {
        result = ReadCompositionString(context, GCS_RESULTSTR);
        _ReleaseContext(context);
    }
    m_EnteredText.insert(ByteOffset(m_EnteredText, m_Column), result);
    const int limit = m_Text.GetMaxCharNum();
    if (static_cast<int>(m_EnteredText.size()) > limit) {
        m_EnteredText = CutToBytes(m_EnteredText, static_cast<size_t>(std::max(limit, 0)));
    }
    _ShowText();
    // The composition leaves the screen with its text.
    _ClearComposition();
    _SetCursor(m_Line, m_Column + CharCount(result));
}

LRESULT CEditTextTexture::OnMessage(HWND, UINT message, WPARAM wparam, LPARAM lparam) {
    if (!m_Enabled) return 0;
    switch (message) {
    case WM_KEYDOWN:
        if (HIMC context = _Context()) {
            if (!ImmGetOpenStatus(context)) ImmSetOpenStatus(context, TRUE);
            _ReleaseContext(context);
        }
        if (!IsEditKey(wparam)) return 0;
        // The keys that confirmed a composition do not edit the text too.
        if (!m_CompositionShown) _OnKey(wparam);
        return 1;
    case WM_IME_STARTCOMPOSITION:
        m_Composing = m_CompositionShown = true;
        m_CompositionCursor = 0;
        _ClearComposition();
        _PlaceComposition();
        _PlaceCaret();
        return 1;
    case WM_IME_COMPOSITION: {
        HIMC context = _Context();
        if (context == nullptr) return 1;
        if (lparam & GCS_COMPSTR) _SetCompositionText(ReadCompositionString(context, GCS_COMPSTR));
        if (lparam & GCS_CURSORPOS) {
            const LONG offset = ImmGetCompositionStringA(context, GCS_CURSORPOS, nullptr, 0);
            m_CompositionCursor = CharIndex(m_CompositionText, static_cast<size_t>(offset & 0xffff));
            _PlaceCaret();
        }
        _ReleaseContext(context);
        return 1;
    }
    case WM_IME_ENDCOMPOSITION: _OnEndComposition(); return 1;
    case WM_IME_SETCONTEXT: return 1;
    case WM_IME_NOTIFY: return wparam >= IMN_CLOSESTATUSWINDOW && wparam <= IMN_OPENCANDIDATE ? 1 : 0;
    default: return 0;
    }
}

}  // namespace DuruZudo
