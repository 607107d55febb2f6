#include "engine/graphics/TextSurface.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "engine/graphics/DIBSection.h"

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

// The rows of whole pixels (of `scale` sample rows each) below the first
// `cells` sample rows that hold any ink, among the `room` rows after them.
int InkRowsBelow(const uint8_t* bits, int pitch, int width, int cells, int room, int scale) {
    for (int y = cells + room - 1; y >= cells; --y) {
        const uint8_t* row = bits + y * pitch;
        for (int x = 0; x < width; ++x) {
            if (row[x * 3] != 0) return (y - cells) / scale + 1;
        }
    }
    return 0;
}

// The coverage of each of width x height pixels: the average of the blue of
// its s x s samples (s = `scale`, a power of two).
void AverageSamples(const uint8_t* bits, int pitch, int scale, uint8_t* plane, int planePitch, int width,
                    int height) {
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
    if (variant < 0 || variant > 2) return false;
    const SIZE size = m_Font.GetTextSize(text);
    if (size.cx <= 0 || size.cy <= 0 || size.cx > CDIB::kMaxSide || size.cy > CDIB::kMaxSide) return false;
    // Below the last line's cell the samples keep a line's height more: the
    // glyphs of a face may reach lower than its cell (the Latin descenders of
    // the Japanese faces do), and the surface takes what they ink there.
    const int lines = static_cast<int>(CFont::SplitLines(text).size());
    const int room = std::min<int>(size.cy / lines, CDIB::kMaxSide - size.cy);
    const int scale = SampleScale(size.cx, size.cy + room, variant);

    CDIBSection samples;
    samples.SetAutoRestore(false);
    if (!samples.Create(size.cx * scale, (size.cy + room) * scale, false, false, PixelFormat::R8G8B8, true) ||
        !samples.Fill(0xff000000)) {
        return false;
    }
    HDC dc = samples.GetDC();
    if (!dc) return false;
    CFont large = m_Font;
    const SIZE fontSize = m_Font.GetSize();
    large.SetSize(fontSize.cy * scale, fontSize.cx * scale);
    large.SetLineSpacing(m_Font.GetLineSpacing() * scale);
    large.SetColor(0xffffffff);
    large.SetTransparent(true);
    large.DrawText(dc, 0, 0, text);
    samples.ReleaseDC();
    GdiFlush();

    CSurfaceLocker samplesLock(&samples);
    const uint8_t* bits = samples.GetBits();
    if (!samplesLock.IsLocked() || !bits) return false;
    const int pitch = samples.GetPitch();
    const int height = size.cy + InkRowsBelow(bits, pitch, size.cx * scale, size.cy * scale, room * scale, scale);
    if (!_CreateInner(size.cx, height, format, gdiAccess)) return false;
    m_EffectMargin = SIZE{0, 0};
    m_InkBelow = height - size.cy;
    // The colour everywhere, opaque in formats with an alpha channel, so that
    // the plane alone carries the coverage and the text can be stamped elsewhere.
    if (!m_Surface.Fill(m_Font.GetColor() | 0xff000000)) return false;
    CSurfaceLocker innerLock(&m_Surface);
    uint8_t* plane = m_Surface.GetAlphaBits();
    if (!innerLock.IsLocked() || !plane) return false;
    AverageSamples(bits, pitch, scale, plane, m_Surface.GetAlphaPitch(), size.cx, height);
    return true;
}

bool CTextSurface::_RenderEffect(const std::string& text, int kind, int variant, int format, bool gdiAccess) {
    CTextSurface plain;
    plain.SetAutoRestore(false);
    plain.SetWindow(GetWindow());
    plain.m_Font = m_Font;
    if (!plain.Create(text, TextPlain, variant, format, gdiAccess)) return false;

    const EffectLayout layout = kind == TextShadow ? ShadowLayout(m_EffectOffset) : kOutlines[kind - TextOutline];
    const SIZE size = plain.GetSize();
    if (!_CreateInner(size.cx + layout.grow.cx, size.cy + layout.grow.cy, format, gdiAccess) || !m_Surface.Fill(0)) {
        return false;
    }
    if (!plain.FillColor(m_EffectColor)) return false;
    for (int i = 0; i < layout.count; ++i) {
        if (!m_Surface.BlendBlit(&plain, layout.effects[i].x, layout.effects[i].y, m_EffectAlpha)) return false;
    }
    if (!plain.FillColor(m_Font.GetColor()) || !m_Surface.BlendBlit(&plain, layout.text.x, layout.text.y, 255)) {
        return false;
    }
    m_EffectMargin = layout.margin;
    m_InkBelow = plain.GetInkBelow();
    return true;
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
