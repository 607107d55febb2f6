/*
 * Turns the font settings into a GDI font for the length of one call, then measures or draws
 * multi-line Shift-JIS text with it. GetTextSize works on the screen's context and DrawText on the
 * caller's; both split the text with SplitLines and hold the font in a FontSelection. Constructing
 * a default font also fetches the smoothing singleton, which reads the system setting before it
 * changes it.
 */
#include "engine/graphics/Font.h"

#include <algorithm>

#include "engine/base/Singleton.h"
#include "engine/base/Utility.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/WinUser.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

namespace {

// COLORREF holds red in its low byte, the reverse of ARGB: 0xffff8000 has red 255, green 128 and
// blue 0 and gives 0x000080ff.
COLORREF ToColorRef(uint32_t argb) {
    return RGB(static_cast<BYTE>(argb >> 16), static_cast<BYTE>(argb >> 8), static_cast<BYTE>(argb));
}

// A font selected into a context for one scope: the previous one goes back
// and the created one is deleted at the end.
class FontSelection {
public:
    FontSelection(HDC dc, HFONT font) : m_DC(dc), m_Font(font), m_Previous(SelectObject(dc, font)) {}
    ~FontSelection() {
        // The old font goes back first because GDI does not delete a font that is still selected
        // into a context.
        if (m_Previous) SelectObject(m_DC, m_Previous);
        if (m_Font) DeleteObject(m_Font);
    }
    FontSelection(const FontSelection&) = delete;
    FontSelection& operator=(const FontSelection&) = delete;

private:
    HDC m_DC;
    HFONT m_Font;
    HGDIOBJ m_Previous;
};

SIZE Extent(HDC dc, const std::string& text) {
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
    return size;
}

}  // namespace

// ---- CFontInitializer ----

CFontInitializer* CFontInitializer::GetInstance() { return Thread::LazySingleton<CFontInitializer>::GetInstance(); }

CFontInitializer::CFontInitializer() {
    SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &m_SavedSmoothing, 0);
    SystemParametersInfoA(SPI_SETFONTSMOOTHING, TRUE, nullptr, 0);
}

CFontInitializer::~CFontInitializer() {
    SystemParametersInfoA(SPI_SETFONTSMOOTHING, static_cast<UINT>(m_SavedSmoothing), nullptr, 0);
}

// ---- CFont ----

CFont::CFont() : m_FaceName(SJIS("ＭＳ ゴシック")) { CFontInitializer::GetInstance(); }

void CFont::SetSize(int height, int width) {
    m_Height = height;
    m_Width = width;
}

void CFont::SetFontType(int type) {
    switch (type) {
    case FontGothic: m_FaceName = SJIS("ＭＳ ゴシック"); break;
    case FontPGothic: m_FaceName = SJIS("ＭＳ Ｐゴシック"); break;
    case FontMincho: m_FaceName = SJIS("ＭＳ 明朝"); break;
    case FontPMincho: m_FaceName = SJIS("ＭＳ Ｐ明朝"); break;
    default: break;
    }
}

HFONT CFont::_CreateFont() const {
    // The angle, in tenths of a degree, serves as both escapement and orientation, so characters
    // tilt with their baseline.
    return CreateFontA(m_Height, m_Width, m_Escapement, m_Escapement, m_Weight, m_Italic, m_Underline, m_StrikeOut,
                       SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, static_cast<DWORD>(m_Quality), 0,
                       m_FaceName.c_str());
}

std::vector<std::string> CFont::SplitLines(const std::string& text) {
    const std::string s = Auxiliary::RemoveCR(text);
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n') {
            lines.emplace_back();
        } else if (Auxiliary::IsSJISLeadByte(static_cast<uint8_t>(s[i])) && i + 1 < s.size()) {
            // A trail byte can itself fall in the lead-byte range, so testing it as a new
            // character would pair it with the next byte, perhaps a line feed. A lead byte at the
            // very end of the text is copied alone below.
            lines.back().append(s, i, 2);
            ++i;
        } else {
            lines.back().push_back(s[i]);
        }
    }
    return lines;
}

SIZE CFont::GetTextSize(const std::string& text) const {
    if (text.empty()) return SIZE{0, 0};
    HDC screen = ::GetDC(nullptr);
    if (!screen) return SIZE{0, 0};
    SIZE result{0, 0};
    {
        // The inner scope ends the selection before the screen context is released.
        FontSelection selection(screen, _CreateFont());
        // Measured from a space, so the height does not depend on the text and empty lines count
        // too: with a line height of 12 and a spacing of 2, "a\nb\n" has three lines and is 42
        // high.
        const LONG lineHeight = Extent(screen, " ").cy;
        const std::vector<std::string> lines = SplitLines(text);
        for (const std::string& line : lines) result.cx = std::max(result.cx, Extent(screen, line).cx);
        result.cy = static_cast<LONG>(lines.size()) * (lineHeight + m_LineSpacing);
    }
    ::ReleaseDC(nullptr, screen);
    return result;
}

bool CFont::DrawText(HDC dc, int x, int y, const std::string& text) const {
    FontSelection selection(dc, _CreateFont());
    // The context belongs to the caller, so its colours and background mode are kept here and put
    // back after the last line.
    const COLORREF oldText = SetTextColor(dc, ToColorRef(m_TextColor));
    const COLORREF oldBack = SetBkColor(dc, ToColorRef(m_BackColor));
    const int oldMode = SetBkMode(dc, m_Transparent ? TRANSPARENT : OPAQUE);
    for (const std::string& line : SplitLines(text)) {
        if (!line.empty()) TextOutA(dc, x, y, line.data(), static_cast<int>(line.size()));
        y += m_Height + m_LineSpacing;
    }
    SetBkMode(dc, oldMode);
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldText);
    return true;
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
