// Shift-JIS text: fonts, measuring and drawing.
#include <algorithm>
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Objects.h"
#include "platform/gdi/Strike.h"
#include "platform/os/ShiftJis.h"

using namespace gdi::detail;

namespace {

// Sizes beyond any screen are cut to this.
constexpr int kMaxFontSize = 4096;

// One character of a line: its code (0: none, a lone lead byte) and the
// Shift-JIS bytes it takes, which are its columns in a fixed-pitch face.
struct Char {
    char32_t code;
    int columns;
};

// Under TextLock.
std::vector<Char> Decode(std::string_view text) {
    // Splits the bytes into characters: 41 82 A0 becomes one character of 1 column and one of 2.
    // The byte after a lead byte is taken as its trail without a check.
    std::vector<Char> chars;
    chars.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (!os::IsSjisLeadByte(c)) {
            chars.push_back({DecodeSjis(c), 1});
        } else if (i + 1 < text.size()) {
            chars.push_back({DecodeSjis(static_cast<uint16_t>(c << 8 | static_cast<uint8_t>(text[i + 1]))), 2});
            ++i;
        } else {
            // A lead byte at the very end has no partner; it takes up one column and draws
            // nothing.
            chars.push_back({0, 1});
        }
    }
    return chars;
}

// Fixed-pitch faces advance by byte count, so columns line up whatever the glyph's own advance;
// other faces use the rendered glyph's.
int Advance(Strike& strike, const Char& c) {
    return strike.FixedPitch() ? c.columns * strike.HalfWidth() : strike.GlyphOf(c.code).advance;
}

// Under TextLock.  The width GetTextExtentPoint32A reports.
int LineWidth(Strike& strike, const std::vector<Char>& chars) {
    if (chars.empty()) return 0;
    // The bold overhang counts once a line, not once a character: with a half width of 6 and a
    // shift of 1, a single-byte and a double-byte character measure 1 + 6 + 12 = 19.
    int width = strike.Overhang();
    for (const Char& c : chars) width += Advance(strike, c);
    return width;
}

void DrawGlyph(const PixelTarget& t, const Glyph& g, int penX, int baseline, COLORREF color) {
    const int left = penX + g.left;
    const int top = baseline - g.top;
    // The bounds are in glyph coordinates: a glyph starting at -3 begins with its column 3. A
    // glyph wholly outside gives an empty range, and the loops do not run.
    const int x0 = std::max(0, -left);
    const int x1 = std::min(g.width, t.width - left);
    const int y0 = std::max(0, -top);
    const int y1 = std::min(g.rows, t.height - top);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = g.coverage.data() + static_cast<size_t>(y) * g.width;
        for (int x = x0; x < x1; ++x) BlendPixel(t, left + x, top + y, color, row[x]);
    }
}

// Drawn at full coverage, which replaces the colour and also sets alpha to 255 where the target
// has it.
void DrawBar(const PixelTarget& t, int x, int y, int width, int rows, COLORREF color) {
    const RECT r = Clip(t, {x, y, x + width, y + rows});
    for (LONG yy = r.top; yy < r.bottom; ++yy) {
        for (LONG xx = r.left; xx < r.right; ++xx) BlendPixel(t, xx, yy, color, 255);
    }
}

// Draws one line with (x, y) the top-left corner of its cell; returns its width.
int DrawLine(const PixelTarget& t, Strike& strike, int x, int y, std::string_view text,
             COLORREF color, bool opaque, COLORREF background) {
    // Held from decoding to the last bar, since the character cache, the strike's glyphs and the
    // FreeType face are all used in between.
    std::lock_guard lock(TextLock());
    const std::vector<Char> chars = Decode(text);
    const int width = LineWidth(strike, chars);
    // The width is worked out before this test, so a caller without a usable bitmap still gets the
    // measurement.
    if (!t.Valid()) return width;
    // Must come before the glyphs or it would cover them. The box includes the bold overhang, and
    // empty text has width 0 and fills nothing.
    if (opaque) FillRect(t, {x, y, x + width, y + strike.CellHeight()}, background);
    const int baseline = y + strike.Ascent();
    int pen = x;
    for (const Char& c : chars) {
        // DrawGlyph is done with the reference before Advance calls GlyphOf again, which may clear
        // the glyph cache.
        if (c.code != 0) DrawGlyph(t, strike.GlyphOf(c.code), pen, baseline, color);
        pen += Advance(strike, c);
    }
    if (strike.Spec().underline) {
        DrawBar(t, x, y + strike.UnderlineTop(), width, strike.UnderlineSize(), color);
    }
    if (strike.Spec().strikeOut) {
        DrawBar(t, x, y + strike.StrikeOutTop(), width, strike.StrikeOutSize(), color);
    }
    return width;
}

SIZE Measure(Strike& strike, std::string_view text) {
    std::lock_guard lock(TextLock());
    return {LineWidth(strike, Decode(text)), strike.CellHeight()};
}

// Width, strikeOut and antialias keep the FontSpec defaults, so the text is smoothed and has the
// face's own width. The returned pointer keeps the strike alive while the caller uses it.
std::shared_ptr<Strike> StrikeOf(const gdi::TextStyle& style) {
    FontSpec spec;
    spec.face = style.sjisFace;
    spec.height = style.height;
    spec.weight = style.weight;
    spec.italic = style.italic;
    spec.underline = style.underline;
    return Strike::Get(spec);
}

// Null text or a length of 0 or less gives an empty view. The length alone sets the end, so no
// terminator is needed and a zero byte counts as a character.
std::string_view TextOf(LPCSTR text, int length) {
    return text && length > 0 ? std::string_view(text, static_cast<size_t>(length)) : std::string_view();
}

}  // namespace

namespace gdi::detail {

std::shared_ptr<Font> StockFont() {
    // Built on first use from an empty description: height 0 selects the default cell and weight 0
    // is not bold. The static reference keeps its strike from being evicted.
    static const std::shared_ptr<Font> font = [] {
        auto f = std::make_shared<Font>();
        f->stock = true;
        f->strike = Strike::Get(FontSpec{});
        return f;
    }();
    return font;
}

}  // namespace gdi::detail

HFONT CreateFontA(int height, int width, int /*escapement*/, int /*orientation*/, int weight,
                  DWORD italic, DWORD underline, DWORD strikeOut, DWORD /*charSet*/,
                  DWORD /*outPrecision*/, DWORD /*clipPrecision*/, DWORD quality,
                  DWORD /*pitchAndFamily*/, LPCSTR faceName) {
    FontSpec spec;
    // At most 31 bytes are read, so a name that fills its buffer without a terminator is not
    // overrun.
    if (faceName) spec.face.assign(faceName, strnlen(faceName, LF_FACESIZE - 1));
    spec.height = std::clamp(height, -kMaxFontSize, kMaxFontSize);
    // Clamping comes before abs because the absolute value of the smallest int overflows. The
    // height keeps its sign, which chooses between cell and em height.
    spec.width = std::min(std::abs(std::clamp(width, -kMaxFontSize, kMaxFontSize)), kMaxFontSize);
    spec.weight = weight;
    spec.italic = italic != 0;
    spec.underline = underline != 0;
    spec.strikeOut = strikeOut != 0;
    spec.antialias = quality != NONANTIALIASED_QUALITY;
    auto font = std::make_shared<Font>();
    font->strike = Strike::Get(spec);
    // The handle is the object's address, and the table takes over the reference held here.
    return static_cast<HFONT>(AddObject(std::move(font)));
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    DCState state;
    // A null text passes when the length is 0; the call then succeeds without drawing.
    if (!ReadDC(dc, &state) || length < 0 || (length > 0 && !text)) return FALSE;
    // The state holds shared references, so the bitmap and font stay alive through the drawing
    // even if another thread deletes their handles. Without a bitmap the target is invalid and
    // nothing is drawn.
    const PixelTarget target = state.bitmap ? state.bitmap->Target() : PixelTarget{};
    DrawLine(target, *state.font->strike, x, y, TextOf(text, length), state.textColor,
             state.bkMode == OPAQUE, state.bkColor);
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size) {
    DCState state;
    if (!size || !ReadDC(dc, &state) || length < 0 || (length > 0 && !text)) return FALSE;
    *size = Measure(*state.font->strike, TextOf(text, length));
    return TRUE;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* tm) {
    DCState state;
    if (!tm || !ReadDC(dc, &state)) return FALSE;
    Strike& s = *state.font->strike;
    // Clears the fields not set below, among them the internal and external leading.
    std::memset(tm, 0, sizeof(*tm));
    tm->tmHeight = s.CellHeight();
    tm->tmAscent = s.Ascent();
    tm->tmDescent = s.Descent();
    tm->tmAveCharWidth = s.HalfWidth();
    tm->tmMaxCharWidth = s.MaxWidth();
    tm->tmWeight = s.Weight();
    tm->tmOverhang = s.Overhang();
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFC;
    tm->tmDefaultChar = 0x81;  // lead byte of the full-width blank
    tm->tmBreakChar = 0x20;
    tm->tmItalic = s.Spec().italic ? 1 : 0;
    tm->tmUnderlined = s.Spec().underline ? 1 : 0;
    tm->tmStruckOut = s.Spec().strikeOut ? 1 : 0;
    // The pitch bit is set for a variable pitch, despite its name.
    tm->tmPitchAndFamily = static_cast<BYTE>(TMPF_VECTOR | TMPF_TRUETYPE |
                                             (s.FixedPitch() ? 0 : TMPF_FIXED_PITCH));
    tm->tmCharSet = static_cast<BYTE>(SHIFTJIS_CHARSET);
    return TRUE;
}

namespace gdi {

int DrawText(uint32_t* pixels, int width, int height, int pitch, int x, int y,
             std::string_view sjisText, const TextStyle& style) {
    PixelTarget t;
    // The pitch is in bytes and must hold a full row. If a check fails, the target stays invalid
    // and the call just measures.
    if (pixels && width > 0 && height > 0 && pitch >= width * 4) {
        t.top = reinterpret_cast<uint8_t*>(pixels);
        t.step = pitch;
        t.width = width;
        t.height = height;
        t.bytesPerPixel = 4;
        t.masks[0] = 0x00FF0000;
        t.masks[1] = 0x0000FF00;
        t.masks[2] = 0x000000FF;
        t.masks[3] = 0xFF000000;
    }
    // Not opaque: the pixels around the glyphs keep what they had, and the background 0 is unused.
    return DrawLine(t, *StrikeOf(style), x, y, sjisText, style.color, false, 0);
}

int DrawTextUtf8(uint32_t* pixels, int width, int height, int pitch, int x, int y,
                 std::string_view utf8Text, const TextStyle& style) {
    return DrawText(pixels, width, height, pitch, x, y, os::Utf8ToSjis(utf8Text), style);
}

SIZE MeasureText(std::string_view sjisText, const TextStyle& style) {
    return Measure(*StrikeOf(style), sjisText);
}

// Paints the lines from the top, scrolled so that a selection further down lands in the last full
// row. A selection outside the list highlights nothing and starts at the first line.
std::vector<uint32_t> PaintList(const std::vector<std::string>& sjisLines, int selection,
                                int width, int height, const TextStyle& style) {
    constexpr uint32_t kWhite = 0x00FFFFFF;
    constexpr uint32_t kHighlight = 0x000078D7;
    constexpr int kMargin = 2;
    if (width <= 0 || height <= 0) return {};
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, kWhite);
    const int lineHeight = std::max(1, std::abs(style.height) + 2);
    const int rows = std::max(1, height / lineHeight);
    const int count = static_cast<int>(sjisLines.size());
    const int first = selection >= rows && selection < count ? selection - rows + 1 : 0;
    // Runs until the bottom edge is passed, so a line cut off by it is still drawn: a seventh one
    // in a height of 100 with 16-pixel lines.
    for (int i = first; i < count && (i - first) * lineHeight < height; ++i) {
        const int y = (i - first) * lineHeight;
        TextStyle line = style;
        if (i == selection) {
            // Stops at the bottom edge because the highlighted line may be such a partial one.
            for (int yy = y; yy < std::min(height, y + lineHeight); ++yy) {
                std::fill_n(pixels.begin() + static_cast<ptrdiff_t>(yy) * width, width, kHighlight);
            }
            line.color = RGB(255, 255, 255);
        }
        DrawText(pixels.data(), width, height, width * 4, kMargin, y + 1, sjisLines[i], line);
    }
    // Blending raised the alpha byte wherever text was drawn; clearing it makes all pixels
    // 0x00RRGGBB again.
    for (uint32_t& p : pixels) p &= 0x00FFFFFF;
    return pixels;
}

}  // namespace gdi
