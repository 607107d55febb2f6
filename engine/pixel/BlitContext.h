// The working state of one software blend between two pixel buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/pixel/Blit.h"
#include "engine/pixel/Pixel.h"

namespace TovoGameSDK4th::Base::Graphics {

// A flat record on the kernel's stack; it borrows every buffer. A side
// without a plane has base, pitch and step 0, so its plane cursor stays null.
class CBlitContext {
public:
    EBlitMode mode;
    uint8_t* dstBits;
    const uint8_t* srcBits;
    uint8_t* dstAlphaBits;
    const uint8_t* srcAlphaBits;
    int32_t dstPitch;
    int32_t srcPitch;
    int32_t dstAlphaPitch;
    int32_t srcAlphaPitch;
    uint32_t key;
    uint8_t* dst;
    const uint8_t* src;
    uint8_t* dstAlpha;
    const uint8_t* srcAlpha;
    int32_t dstAlphaStep;
    int32_t srcAlphaStep;

    CBlitContext& Init(uint8_t* dstBits_, const uint8_t* srcBits_, uint8_t* dstAlphaBits_,
                       const uint8_t* srcAlphaBits_, bool useKey, uint32_t key_, int32_t dstPitch_,
                       int32_t srcPitch_, int32_t dstAlphaPitch_, int32_t srcAlphaPitch_) {
        dstBits = dstBits_, srcBits = srcBits_, dstAlphaBits = dstAlphaBits_, srcAlphaBits = srcAlphaBits_;
        dstPitch = dstPitch_, srcPitch = srcPitch_, key = key_;
        mode = ChooseBlitMode(dstAlphaBits_, srcAlphaBits_, useKey);
        dstAlphaStep = dstAlphaBits_ ? 1 : 0;
        dstAlphaPitch = dstAlphaBits_ ? dstAlphaPitch_ : 0;
        srcAlphaStep = srcAlphaBits_ ? 1 : 0;
        srcAlphaPitch = srcAlphaBits_ ? srcAlphaPitch_ : 0;
        dst = dstBits, src = srcBits, dstAlpha = dstAlphaBits, srcAlpha = srcAlphaBits;
        return *this;
    }

    void SetDstPos8(int x, int y) { SetDstPos(x, y, 1); }
    void SetDstPos16(int x, int y) { SetDstPos(x, y, 2); }
    void SetDstPos24(int x, int y) { SetDstPos(x, y, 3); }
    void SetDstPos32(int x, int y) { SetDstPos(x, y, 4); }
    void SetSrcPos8(int x, int y) { SetSrcPos(x, y, 1); }
    void SetSrcPos16(int x, int y) { SetSrcPos(x, y, 2); }
    void SetSrcPos24(int x, int y) { SetSrcPos(x, y, 3); }
    void SetSrcPos32(int x, int y) { SetSrcPos(x, y, 4); }

    // The cursor setters of a pixel class's size.
    template <class P>
    void SetDstPos(int x, int y) { SetDstPos(x, y, P::kBytes); }
    template <class P>
    void SetSrcPos(int x, int y) { SetSrcPos(x, y, P::kBytes); }

    void NextRow() {
        dst += dstPitch;
        src += srcPitch;
        if (dstAlpha) dstAlpha += dstAlphaPitch;
        if (srcAlpha) srcAlpha += srcAlphaPitch;
    }

    // The source pixel srcX right of the source cursor into the destination
    // pixel dstX right of the destination cursor, by the mode. The planes are
    // read only in the modes that Init chooses when they exist.
    template <class D, class S>
    void BlendPixel(int dstX, int srcX, uint8_t opacity) {
        D& d = PixelAt<D>(dst + static_cast<ptrdiff_t>(dstX) * D::kBytes);
        const S& s = PixelAt<S>(src + static_cast<ptrdiff_t>(srcX) * S::kBytes);
        if constexpr (std::is_same_v<D, CPixelA8R8G8B8> && std::is_same_v<S, CPixelA8R8G8B8>) {
            if (mode == Plain && opacity == 255 && OverAsStored(d, s)) return;
        }
        switch (mode) {
        case Plain: d.Blend(s, opacity); break;
        case ColorKey: d.BlendKeyed(s, &key, opacity); break;
        case SrcAlpha: d.Blend(s, MulAlpha(srcAlpha[srcX], opacity)); break;
        case DstAlpha: d.BlendDstAlpha(s, dstAlpha + dstX, opacity); break;
        case BothAlpha: d.BlendBothAlpha(s, dstAlpha + dstX, srcAlpha[srcX], opacity); break;
        }
    }

    // The source pixel srcX right of the source cursor into destination
    // pixels dstX0 .. dstX1 - 1 of the row, each as BlendPixel; an opaque
    // source between the 32-bit layouts with alpha, plain at full opacity,
    // fills them as stored.
    template <class D, class S>
    void BlendRun(int dstX0, int dstX1, int srcX, uint8_t opacity) {
        if constexpr (std::is_same_v<D, CPixelA8R8G8B8> && std::is_same_v<S, CPixelA8R8G8B8>) {
            const uint32_t source = PixelAt<S>(src + static_cast<ptrdiff_t>(srcX) * S::kBytes).Raw();
            if (mode == Plain && opacity == 255 && (source >> 24) == 255) {
                for (int x = dstX0; x < dstX1; ++x) PixelAt<D>(dst + static_cast<ptrdiff_t>(x) * D::kBytes).SetRaw(source);
                return;
            }
        }
        for (int x = dstX0; x < dstX1; ++x) BlendPixel<D, S>(x, srcX, opacity);
    }

    // Cursor movers: dx pixels right and dy rows down (negative: left, up),
    // the colour cursor and the plane cursor of one side together.
    void MoveDstPos8(int dx, int dy) { MoveDstPos(dx, dy, 1); }
    void MoveDstPos16(int dx, int dy) { MoveDstPos(dx, dy, 2); }
    void MoveDstPos24(int dx, int dy) { MoveDstPos(dx, dy, 3); }
    void MoveDstPos32(int dx, int dy) { MoveDstPos(dx, dy, 4); }
    void MoveSrcPos8(int dx, int dy) { MoveSrcPos(dx, dy, 1); }
    void MoveSrcPos16(int dx, int dy) { MoveSrcPos(dx, dy, 2); }
    void MoveSrcPos24(int dx, int dy) { MoveSrcPos(dx, dy, 3); }
    void MoveSrcPos32(int dx, int dy) { MoveSrcPos(dx, dy, 4); }
    template <class P>
    void MoveDstPos(int dx, int dy) { MoveDstPos(dx, dy, P::kBytes); }
    template <class P>
    void MoveSrcPos(int dx, int dy) { MoveSrcPos(dx, dy, P::kBytes); }

    // The source pixel under the source cursor into the one under the destination cursor.
    template <class D, class S>
    void BlendCurrent(int opacity) {
        BlendPixel<D, S>(0, 0, static_cast<uint8_t>(opacity));
    }

    // The source pixel (sx, sy) from the source cursor into the destination
    // pixel (dx, dy) from the destination cursor; the cursors stay.
    template <class D, class S>
    void BlendAt(int dx, int dy, int sx, int sy, int opacity) {
        const Cursors kept = Keep();
        MoveDstPos<D>(dx, dy);
        MoveSrcPos<S>(sx, sy);
        BlendCurrent<D, S>(opacity);
        Restore(kept);
    }

    // A width x height block from the cursors' rows: source columns from srcX
    // into destination columns from dstX, row by row; the cursors stay.
    template <class D, class S>
    void BlendBlock(int dstX, int srcX, int opacity, int width, int height) {
        const Cursors kept = Keep();
        for (int i = 0; i < height; ++i, NextRow()) {
            for (int j = 0; j < width; ++j) BlendPixel<D, S>(dstX + j, srcX + j, static_cast<uint8_t>(opacity));
        }
        Restore(kept);
    }

private:
    // The plain full-opacity blend's outcomes that need no arithmetic, on
    // the raw words: a transparent source keeps the pixel, an opaque one (or
    // any over a transparent pixel, or over its own value) replaces it.
    // False for the rest, which Blend works out.
    static bool OverAsStored(CPixelA8R8G8B8& d, const CPixelA8R8G8B8& s) {
        const uint32_t source = s.Raw();
        const uint32_t a = source >> 24;
        if (a == 0) return true;
        const uint32_t destination = d.Raw();
        if (a != 255 && (destination >> 24) != 0 && destination != source) return false;
        d.SetRaw(source);
        return true;
    }

    struct Cursors {
        uint8_t* dst;
        const uint8_t* src;
        uint8_t* dstAlpha;
        const uint8_t* srcAlpha;
    };
    Cursors Keep() const { return Cursors{dst, src, dstAlpha, srcAlpha}; }
    void Restore(const Cursors& c) { dst = c.dst, src = c.src, dstAlpha = c.dstAlpha, srcAlpha = c.srcAlpha; }

    void MoveDstPos(int dx, int dy, int size) {
        dst += static_cast<ptrdiff_t>(dy) * dstPitch + static_cast<ptrdiff_t>(dx) * size;
        if (dstAlpha) dstAlpha += static_cast<ptrdiff_t>(dx) * dstAlphaStep + static_cast<ptrdiff_t>(dy) * dstAlphaPitch;
    }
    void MoveSrcPos(int dx, int dy, int size) {
        src += static_cast<ptrdiff_t>(dy) * srcPitch + static_cast<ptrdiff_t>(dx) * size;
        if (srcAlpha) srcAlpha += static_cast<ptrdiff_t>(dx) * srcAlphaStep + static_cast<ptrdiff_t>(dy) * srcAlphaPitch;
    }
    void SetDstPos(int x, int y, int size) {
        dst = dstBits + static_cast<ptrdiff_t>(y) * dstPitch + static_cast<ptrdiff_t>(x) * size;
        if (dstAlphaBits) dstAlpha = dstAlphaBits + static_cast<ptrdiff_t>(y) * dstAlphaPitch + x * dstAlphaStep;
    }
    void SetSrcPos(int x, int y, int size) {
        src = srcBits + static_cast<ptrdiff_t>(y) * srcPitch + static_cast<ptrdiff_t>(x) * size;
        if (srcAlphaBits) srcAlpha = srcAlphaBits + static_cast<ptrdiff_t>(y) * srcAlphaPitch + x * srcAlphaStep;
    }
};

}  // namespace TovoGameSDK4th::Base::Graphics
