// The working state of one software blend between two pixel buffers.
#pragma once

#include <cstddef>
#include <cstdint>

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

    template <class D, class S>
    void BlendPixel(int dstX, int srcX, uint8_t opacity) {
        D& d = PixelAt<D>(dst + static_cast<ptrdiff_t>(dstX) * D::kBytes);
        const S& s = PixelAt<S>(src + static_cast<ptrdiff_t>(srcX) * S::kBytes);
        switch (mode) {
        case Plain: d.Blend(s, opacity); break;
        case ColorKey: d.BlendKeyed(s, &key, opacity); break;
        case SrcAlpha: d.Blend(s, MulAlpha(srcAlpha[srcX], opacity)); break;
        case DstAlpha: d.BlendDstAlpha(s, dstAlpha + dstX, opacity); break;
        case BothAlpha: d.BlendBothAlpha(s, dstAlpha + dstX, srcAlpha[srcX], opacity); break;
        }
    }

private:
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
