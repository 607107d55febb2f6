// A text rendered once into a memory surface: the colour is the text colour
// everywhere and the alpha plane holds the glyph coverage, in one of nine
// styles (plain at three levels of supersampling, a drop shadow, outlines).
#pragma once

#include <cstdint>
#include <string>

#include "engine/graphics/Font.h"
#include "engine/graphics/SurfaceImage.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

// The kind of CTextSurface::Create.  The outline kinds open on one or two
// sides join pieces of a run: the outline is left out where the next piece
// continues it.
enum TextKind : int {
    TextPlain = 0,  // variant 0, 1, 2: supersampled 1, 2 or 4 times
    TextShadow = 1,  // the effect at the effect offset
    TextOutline = 2,
    TextOutlineOpenLeft = 3,  // the last piece of a run
    TextOutlineOpenRight = 4,  // the first piece of a run
    TextOutlineOpenTop = 5,
    TextOutlineOpenBottom = 6,
    TextOutlineOpenSides = 7,  // an inner piece of a run
    TextOutlineOpenEnds = 8,
};

class CTextSurface : public ISurface {
public:
    // The most samples a text is drawn on before they are averaged: a
    // variant's supersampling steps down (4 to 2 to 1 samples a side) until
    // the sampled picture fits, so a large text costs no more than its own
    // pixels (a text larger than this at one sample a pixel is drawn so).
    static constexpr int64_t kMaxSamples = int64_t{1} << 20;
    // The samples a side of the pixels of a sampled picture `width` by
    // `height` pixels in variant 0, 1 or 2: 1, 2 or 4, or fewer when the
    // picture would hold more than kMaxSamples or be wider or taller than a
    // surface can be.
    static int SampleScale(int width, int height, int variant);

    // The font's defaults with white text; a black effect at (2, 2), opaque.
    CTextSurface();
    ~CTextSurface() override;

    // Set up before Create: face, size, colour (the text colour), spacing.
    CFont m_Font;

    // ---- ISurface: the inner surface's answers ----
    void Release() override;
    bool IsCreated() override { return m_Surface.IsCreated(); }
    bool IsColorKey() override { return m_Surface.IsColorKey(); }
    bool HasAlpha() override { return m_Surface.HasAlpha(); }
    SIZE GetSize() override { return m_Surface.GetSize(); }
    int GetFormat() override { return m_Surface.GetFormat(); }
    HBITMAP GetBitmap() override { return m_Surface.GetBitmap(); }
    int GetSurfaceType() override { return SurfaceText; }
    HDC GetDC() override { return m_Surface.GetDC(); }
    void ReleaseDC() override { m_Surface.ReleaseDC(); }
    bool Lock() override { return m_Surface.Lock(); }
    void Unlock() override { m_Surface.Unlock(); }
    uint8_t* GetBits() override { return m_Surface.GetBits(); }
    uint8_t* GetAlphaBits() override { return m_Surface.GetAlphaBits(); }
    int GetPitch() override { return m_Surface.GetPitch(); }
    int GetAlphaPitch() override { return m_Surface.GetAlphaPitch(); }
    // Renders the stored text again.
    bool Restore() override;

    // Renders a Shift-JIS text (lines split at line feeds) in the style of
    // kind and variant into a surface with an alpha plane of the given format
    // (103: the display's) and GDI access.  False, with everything released,
    // for an unknown kind or variant, a text that measures empty, or any
    // surface that cannot be made or filled.
    virtual bool Create(const std::string& text, int kind, int variant, int format, bool gdiAccess);
    virtual void SetTextColor(uint32_t argb) { m_Font.SetColor(argb); }
    virtual void SetEffectOffset(int x, int y) { m_EffectOffset = POINT{x, y}; }
    virtual void SetEffectColor(uint32_t argb) { m_EffectColor = argb; }
    // 0..255; the opacity of every effect stamp.
    virtual void SetEffectAlpha(int alpha) { m_EffectAlpha = alpha; }
    virtual uint32_t GetTextColor() { return m_Font.GetColor(); }
    virtual POINT GetEffectOffset() { return m_EffectOffset; }
    virtual uint32_t GetEffectColor() { return m_EffectColor; }
    virtual int GetEffectAlpha() { return m_EffectAlpha; }
    // The extra size the style added around the text.
    virtual SIZE GetEffectMargin() { return m_EffectMargin; }
    // The rows below the text's cells (and below the style's margin) that
    // hold glyphs reaching lower than the face's cell: a Latin descender of
    // a Japanese face.  The layout's cells stay those the font measures.
    int GetInkBelow() const { return m_InkBelow; }

    const std::string& GetText() const { return m_Text; }
    int GetKind() const { return m_Kind; }
    int GetVariant() const { return m_Variant; }

private:
    bool _Render(const std::string& text, int kind, int variant, int format, bool gdiAccess);
    // Kind 0: the coverage of white text on black, averaged over s x s
    // samples (SampleScale).
    bool _RenderPlain(const std::string& text, int variant, int format, bool gdiAccess);
    // Kinds 1 to 8: the plain text stamped in the effect colour around itself.
    bool _RenderEffect(const std::string& text, int kind, int variant, int format, bool gdiAccess);
    bool _CreateInner(int width, int height, int format, bool gdiAccess);

    std::string m_Text;
    int m_Kind = 0;
    int m_Variant = 0;
    uint32_t m_EffectColor = 0xff000000;
    POINT m_EffectOffset{2, 2};
    int m_EffectAlpha = 255;
    SIZE m_EffectMargin{0, 0};
    int m_InkBelow = 0;
    CSurface m_Surface;
    int m_Format = 0;
    bool m_GdiAccess = false;
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
