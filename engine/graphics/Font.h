// Fonts: a GDI font description that measures and draws multi-line
// Shift-JIS text on a device context (the font object is created for each
// call), and the process-wide font-smoothing guard the first font starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/WinGdi.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

// CFont::SetFontType
enum FontType : int {
    FontGothic = 0,
    FontPGothic = 1,
    FontMincho = 2,
    FontPMincho = 3,
};

// Saves the desktop's font-smoothing setting at construction and asks for
// smoothing while the program runs; the destructor puts the saved value back.
// The text layer leaves the desktop's own setting alone, so both requests are
// answered without any change outside the program.
class CFontInitializer {
public:
    // Created on first use under the singleton lock; destroyed at exit.
    static CFontInitializer* GetInstance();
    CFontInitializer();
    virtual ~CFontInitializer();
    CFontInitializer(const CFontInitializer&) = delete;
    CFontInitializer& operator=(const CFontInitializer&) = delete;

    BOOL GetSavedSmoothing() const { return m_SavedSmoothing; }

private:
    BOOL m_SavedSmoothing = FALSE;
};

class CFont {
public:
    // The fixed-pitch Gothic face, 12 pixels high, black on opaque white.
    CFont();
    CFont(const CFont&) = default;
    CFont& operator=(const CFont&) = default;
    virtual ~CFont() = default;
    // The face and every setting.
    bool operator==(const CFont& other) const = default;

    void SetSize(int height, int width);
    // (width, height)
    SIZE GetSize() const { return SIZE{m_Width, m_Height}; }
    void SetLineSpacing(int pixels) { m_LineSpacing = pixels; }
    int GetLineSpacing() const { return m_LineSpacing; }
    // Text and background colours are ARGB; their alpha is not used.
    void SetColor(uint32_t argb) { m_TextColor = argb; }
    uint32_t GetColor() const { return m_TextColor; }
    void SetBackColor(uint32_t argb) { m_BackColor = argb; }
    uint32_t GetBackColor() const { return m_BackColor; }
    void SetTransparent(bool transparent) { m_Transparent = transparent; }
    bool IsTransparent() const { return m_Transparent; }
    // One of FontType; any other type leaves the face as it is.
    void SetFontType(int type);
    void SetFaceName(const std::string& sjisFace) { m_FaceName = sjisFace; }
    const std::string& GetFaceName() const { return m_FaceName; }
    void SetWeight(int weight) { m_Weight = weight; }
    int GetWeight() const { return m_Weight; }
    void SetEscapement(int escapement) { m_Escapement = escapement; }
    int GetEscapement() const { return m_Escapement; }
    void SetItalic(bool on) { m_Italic = on; }
    bool IsItalic() const { return m_Italic; }
    void SetUnderline(bool on) { m_Underline = on; }
    bool IsUnderline() const { return m_Underline; }
    void SetStrikeOut(bool on) { m_StrikeOut = on; }
    bool IsStrikeOut() const { return m_StrikeOut; }
    void SetQuality(int quality) { m_Quality = quality; }
    int GetQuality() const { return m_Quality; }

    // The size of a Shift-JIS text of lines split at line feeds (carriage
    // returns are ignored): the widest line by the number of lines times
    // (line height + line spacing).  (0, 0) for an empty text.
    SIZE GetTextSize(const std::string& text) const;
    // Draws the text's lines with (x, y) the top-left corner of the first;
    // each line, drawn or empty, moves down by the height plus the spacing.
    bool DrawText(HDC dc, int x, int y, const std::string& text) const;

    // The text without carriage returns, split at line feeds (a double-byte
    // character is never split): "a\nb\n" gives "a", "b" and "".
    static std::vector<std::string> SplitLines(const std::string& text);

private:
    HFONT _CreateFont() const;

    std::string m_FaceName;
    int m_Width = 0;
    int m_Height = 12;
    int m_Weight = 0;
    int m_Escapement = 0;
    bool m_Italic = false;
    bool m_Underline = false;
    bool m_StrikeOut = false;
    int m_Quality = ANTIALIASED_QUALITY;
    int m_LineSpacing = 0;
    uint32_t m_TextColor = 0xff000000;
    uint32_t m_BackColor = 0xffffffff;
    bool m_Transparent = false;
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
