#include "engine/graphics/TextSurface.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/graphics/DIBSection.h"
#include "engine/pixel/Blit.h"
#include "engine/pixel/PixelAccess.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

namespace {

// Where a decorated kind puts its stamps: the inner surface is the text's
// size plus `grow`; the effect colour is stamped at each effect position,
// then the text at `text`.
struct EffectLayout {
    SIZE grow;
    int count;
    POINT effects[4];
    POINT text;
    SIZE margin;
};

// Kinds 2 to 8: four stamps around the text, some sides cut off.
constexpr EffectLayout kOutlines[] = {
    {{2, 2}, 4, {{0, 1}, {1, 0}, {1, 2}, {2, 1}}, {1, 1}, {2, 2}},
    {{1, 2}, 4, {{-1, 1}, {0, 0}, {0, 2}, {1, 1}}, {0, 1}, {1, 2}},
    {{-1, 2}, 4, {{1, 1}, {2, 0}, {2, 2}, {3, 1}}, {2, 1}, {1, 2}},
    {{2, 1}, 4, {{0, 0}, {1, -1}, {1, 1}, {2, 0}}, {1, 0}, {2, 1}},
    {{2, 1}, 4, {{0, 1}, {1, 0}, {1, 2}, {2, 1}}, {1, 1}, {2, 1}},
    {{-1, 2}, 4, {{-1, 1}, {0, 0}, {0, 2}, {1, 1}}, {0, 1}, {0, 2}},
    {{2, 0}, 4, {{0, 0}, {1, -1}, {1, 1}, {2, 0}}, {1, 0}, {2, 0}},
};

// Kind 1: one stamp at the offset; the text moves the other way when the
// offset is negative.  Offsets are cut to what a surface can hold.
EffectLayout ShadowLayout(POINT offset) {
    const LONG ox = std::clamp<LONG>(offset.x, -CDIB::kMaxSide, CDIB::kMaxSide);
    const LONG oy = std::clamp<LONG>(offset.y, -CDIB::kMaxSide, CDIB::kMaxSide);
    const SIZE size{std::abs(ox), std::abs(oy)};
    return {size, 1, {{std::max<LONG>(ox, 0), std::max<LONG>(oy, 0)}}, {std::max<LONG>(-ox, 0), std::max<LONG>(-oy, 0)},
            size};
}

// Whether any of the `count` bytes from `bytes` is not zero, eight at a time.
bool AnyByteSet(const uint8_t* bytes, int count) {
    uint64_t any = 0;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof(word));
        any |= word;
    }
    for (; i < count; ++i) any |= bytes[i];
    return any != 0;
}

// The rows of whole pixels (of `scale` sample rows each) below the first
// `cells` sample rows that hold any ink, among the `room` rows after them.
// The text is white: its ink sets every channel of a sample alike.
int InkRowsBelow(const uint8_t* bits, int pitch, int width, int cells, int room, int scale) {
    for (int y = cells + room - 1; y >= cells; --y) {
        if (AnyByteSet(bits + static_cast<ptrdiff_t>(y) * pitch, width * 3)) return (y - cells) / scale + 1;
    }
    return 0;
}

// The coverage of each of width x height pixels: the average of the blue of
// its s x s samples (s = `scale`, a power of two).
void AverageSamples(const uint8_t* bits, int pitch, int scale, uint8_t* plane, int planePitch, int width, int height) {
    const int shift = std::countr_zero(static_cast<unsigned>(scale)) * 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int sy = 0; sy < scale; ++sy) {
                const uint8_t* blue = bits + (y * scale + sy) * pitch + x * scale * 3;
                for (int sx = 0; sx < scale; ++sx) sum += blue[sx * 3];
            }
            plane[y * planePitch + x] = static_cast<uint8_t>(sum >> shift);
        }
    }
}

// A text's coverage, a byte a pixel: the box the font measures and below it
// the rows its glyphs ink lower than the last line's cell.
struct Coverage {
    int width = 0, height = 0, inkBelow = 0;
    std::unique_ptr<uint8_t[]> bytes;
    const uint8_t* Row(int y) const { return bytes.get() + static_cast<size_t>(y) * static_cast<size_t>(width); }
};

// The coverage of white text in `font` on black, averaged over s x s samples
// (CTextSurface::SampleScale).
bool RenderCoverage(const CFont& font, const std::string& text, int variant, Coverage* out) {
    if (variant < 0 || variant > 2) return false;
    const SIZE size = font.GetTextSize(text);
    if (size.cx <= 0 || size.cy <= 0 || size.cx > CDIB::kMaxSide || size.cy > CDIB::kMaxSide) return false;
    // Below the last line's cell the samples keep a line's height more: the
    // glyphs of a face may reach lower than its cell (the Latin descenders of
    // the Japanese faces do), and the coverage takes what they ink there.
    const int lines = static_cast<int>(CFont::SplitLines(text).size());
    const int room = std::min<int>(size.cy / lines, CDIB::kMaxSide - size.cy);
    const int scale = CTextSurface::SampleScale(size.cx, size.cy + room, variant);

    // A new section is black: its bytes are zero.
    CDIBSection samples;
    samples.SetAutoRestore(false);
    if (!samples.Create(size.cx * scale, (size.cy + room) * scale, false, false, PixelFormat::R8G8B8, true)) {
        return false;
    }
    HDC dc = samples.GetDC();
    if (!dc) return false;
    CFont large = font;
    const SIZE fontSize = font.GetSize();
    large.SetSize(fontSize.cy * scale, fontSize.cx * scale);
    large.SetLineSpacing(font.GetLineSpacing() * scale);
    large.SetColor(0xffffffff);
    large.SetTransparent(true);
    large.DrawText(dc, 0, 0, text);
    samples.ReleaseDC();
    GdiFlush();

    CSurfaceLocker samplesLock(&samples);
    const uint8_t* bits = samples.GetBits();
    if (!samplesLock.IsLocked() || !bits) return false;
    const int pitch = samples.GetPitch();
    out->inkBelow = InkRowsBelow(bits, pitch, size.cx * scale, size.cy * scale, room * scale, scale);
    out->width = size.cx;
    out->height = size.cy + out->inkBelow;
    out->bytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(out->width) * static_cast<size_t>(out->height)]);
    if (!out->bytes) return false;
    AverageSamples(bits, pitch, scale, out->bytes.get(), out->width, out->width, out->height);
    return true;
}

// `colour` blended at `opacity` through the coverage placed at `at` into the
// pixels of a surface with a plane, clipped to the surface: what a blend
// blit of a surface of that colour with the coverage as its plane does, for
// the pixels the coverage reaches at all.
template <class P>
void StampCoverage(const PixelBuffer& b, const Coverage& c, POINT at, const P& colour, uint8_t opacity) {
    const int x0 = std::max<int>(at.x, 0), x1 = std::min<int>(at.x + c.width, b.width);
    const int y0 = std::max<int>(at.y, 0), y1 = std::min<int>(at.y + c.height, b.height);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* coverage = c.Row(y - at.y);
        uint8_t* row = b.bits + static_cast<ptrdiff_t>(y) * b.pitch;
        uint8_t* plane = b.alphaBits + static_cast<ptrdiff_t>(y) * b.alphaPitch;
        for (int x = x0; x < x1; ++x) {
            const uint8_t a = coverage[x - at.x];
            if (a + opacity <= 255) continue;
            PixelAt<P>(row + static_cast<ptrdiff_t>(x) * P::kBytes).BlendBothAlpha(colour, plane + x, a, opacity);
        }
    }
}

// The pixel of format P that a plain text surface in `base` holds once its
// colour is made `colour`: the colour fields from `colour`, the rest (an
// alpha channel: opaque) from its fill.
template <class P>
P StampColour(uint32_t base, uint32_t colour) {
    P filled, tint;
    filled.ConvertFrom(CPixelA8R8G8B8::FromArgb(base | 0xff000000));
    tint.ConvertFrom(CPixelA8R8G8B8::FromArgb(colour));
    P value;
    value.SetRaw((filled.Raw() & ~P::kColourMask) | (tint.Raw() & P::kColourMask));
    return value;
}

}  // namespace

int CTextSurface::SampleScale(int width, int height, int variant) {
    int scale = 1 << std::clamp(variant, 0, 2);
    const int64_t pixels = int64_t{width} * height;
    const auto tooMany = [&] {
        return pixels * scale * scale > kMaxSamples || int64_t{width} * scale > CDIB::kMaxSide ||
               int64_t{height} * scale > CDIB::kMaxSide;
    };
    while (scale > 1 && tooMany()) scale /= 2;
    return scale;
}

CTextSurface::CTextSurface() { m_Font.SetColor(0xffffffff); }

CTextSurface::~CTextSurface() { CTextSurface::Release(); }

void CTextSurface::Release() {
    _Unregister();
    m_Surface.Release();
    m_Text.clear();
    m_Kind = m_Variant = m_Format = 0;
    m_GdiAccess = false;
    m_EffectMargin = SIZE{0, 0};
    m_InkBelow = 0;
}

bool CTextSurface::Restore() {
    const std::string text = m_Text;
    return Create(text, m_Kind, m_Variant, m_Format, m_GdiAccess);
}

bool CTextSurface::Create(const std::string& text, int kind, int variant, int format, bool gdiAccess) {
    const std::string copy = text;  // the text may be our own, which Release clears
    Release();
    if (!_Render(copy, kind, variant, format, gdiAccess)) {
        Release();
        return false;
    }
    m_Text = copy;
    m_Kind = kind, m_Variant = variant, m_Format = format, m_GdiAccess = gdiAccess;
    _Register();
    return true;
}

bool CTextSurface::_Render(const std::string& text, int kind, int variant, int format, bool gdiAccess) {
    if (kind == TextPlain) return _RenderPlain(text, variant, format, gdiAccess);
    if (kind >= TextShadow && kind <= TextOutlineOpenEnds) return _RenderEffect(text, kind, variant, format, gdiAccess);
    return false;
}

bool CTextSurface::_CreateInner(int width, int height, int format, bool gdiAccess) {
    // The text surface renders itself again on restore; its inner surface does not.
    m_Surface.SetAutoRestore(false);
    m_Surface.SetWindow(GetWindow());
    return m_Surface.Create(width, height, true, false, format, gdiAccess) && m_Surface.HasAlpha();
}

bool CTextSurface::_RenderPlain(const std::string& text, int variant, int format, bool gdiAccess) {
    Coverage coverage;
    if (!RenderCoverage(m_Font, text, variant, &coverage)) return false;
    if (!_CreateInner(coverage.width, coverage.height, format, gdiAccess)) return false;
    m_EffectMargin = SIZE{0, 0};
    m_InkBelow = coverage.inkBelow;
    // The colour everywhere, opaque in formats with an alpha channel, so that
    // the plane alone carries the coverage and the text can be stamped elsewhere.
    if (!m_Surface.Fill(m_Font.GetColor() | 0xff000000)) return false;
    CSurfaceLocker innerLock(&m_Surface);
    uint8_t* plane = m_Surface.GetAlphaBits();
    if (!innerLock.IsLocked() || !plane) return false;
    const int planePitch = m_Surface.GetAlphaPitch();
    for (int y = 0; y < coverage.height; ++y) {
        std::memcpy(plane + static_cast<ptrdiff_t>(y) * planePitch, coverage.Row(y),
                    static_cast<size_t>(coverage.width));
    }
    return true;
}

bool CTextSurface::_RenderEffect(const std::string& text, int kind, int variant, int format, bool gdiAccess) {
    Coverage coverage;
    if (!RenderCoverage(m_Font, text, variant, &coverage)) return false;
    const EffectLayout layout = kind == TextShadow ? ShadowLayout(m_EffectOffset) : kOutlines[kind - TextOutline];
    if (!_CreateInner(coverage.width + layout.grow.cx, coverage.height + layout.grow.cy, format, gdiAccess) ||
        !m_Surface.Fill(0)) {
        return false;
    }
    CSurfaceLocker lock(&m_Surface);
    const PixelBuffer b = m_Surface.Describe();
    if (!lock.IsLocked() || !b.bits || !b.alphaBits) return false;
    // The effect stamps, then the text over them, each as the plain text in
    // its colour would be blended.
    const uint32_t base = m_Font.GetColor();
    const uint8_t effectAlpha = static_cast<uint8_t>(std::clamp(m_EffectAlpha, 0, 255));
    const bool drawn = WithPixelClass(b.format, [&]<class P>() {
        const P effect = StampColour<P>(base, m_EffectColor);
        for (int i = 0; i < layout.count; ++i) StampCoverage(b, coverage, layout.effects[i], effect, effectAlpha);
        StampCoverage(b, coverage, layout.text, StampColour<P>(base, base), 255);
    });
    if (!drawn) return false;
    m_EffectMargin = layout.margin;
    m_InkBelow = coverage.inkBelow;
    return true;
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
