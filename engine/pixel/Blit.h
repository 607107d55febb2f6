// The software blit framework: the shared kernel argument list, the blend
// modes, the rectangle clippers, the operation tags and the per-pair
// dispatcher over the ten pixel layouts.
#pragma once

#include <array>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/pixel/Pixel.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Graphics {

// The mode of one software blit.
enum EBlitMode : int32_t { Plain = 0, ColorKey = 1, SrcAlpha = 2, DstAlpha = 3, BothAlpha = 4 };

// A plane on either side outranks the colour key.
inline EBlitMode ChooseBlitMode(const void* dstAlphaBits, const void* srcAlphaBits, bool useKey) {
    if (dstAlphaBits) return srcAlphaBits ? BothAlpha : DstAlpha;
    if (srcAlphaBits) return SrcAlpha;
    return useKey ? ColorKey : Plain;
}

// The kernel argument list, the same for every kernel of every operation.
// Copy-shaped operations read x and y; the stretch operations read dstRect.
struct BlitArgs {
    uint8_t* dstBits = nullptr;
    const uint8_t* srcBits = nullptr;
    uint8_t* dstAlphaBits = nullptr;
    const uint8_t* srcAlphaBits = nullptr;
    bool useKey = false;
    uint32_t key = 0;
    int dstW = 0, dstH = 0, srcW = 0, srcH = 0;
    int dstPitch = 0, srcPitch = 0, dstAlphaPitch = 0, srcAlphaPitch = 0;
    int x = 0, y = 0;
    RECT dstRect{0, 0, 0, 0};
    RECT srcRect{0, 0, 0, 0};
    RECT clipRect{0, 0, 0, 0};
    int param1 = 0, param2 = 0;
};

constexpr RECT kEmptyRect{0, 0, 0, 0};
inline bool IsRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Trims a copy of srcRect placed at (x, y) to the clip rectangle, the source
// and the destination. On false nothing is changed.
bool ClipBlitRect(POINT* point, RECT* srcRect, const RECT& clip, int dstW, int dstH, int srcW, int srcH);

// Trims a stretch of srcRect onto dstRect. Rectangles under 2 pixels wide or
// high fail. On false nothing is changed.
bool ClipStretchBlitRect(RECT* dstRect, RECT* srcRect, const RECT& clip, int dstW, int dstH, int srcW,
                         int srcH);

// The clipped copy of a kernel's arguments: destination point and source rectangle.
struct ClippedBlit {
    int x, y;
    RECT src;
    int Width() const { return src.right - src.left; }
    int Height() const { return src.bottom - src.top; }
};
inline bool ClipBlit(const BlitArgs& a, ClippedBlit* out) {
    POINT p{a.x, a.y};
    RECT s = a.srcRect;
    if (!ClipBlitRect(&p, &s, a.clipRect, a.dstW, a.dstH, a.srcW, a.srcH)) return false;
    *out = ClippedBlit{p.x, p.y, s};
    return true;
}

// Operation tags. Each kernel is the call operator of its tag for one
// (destination, source) pair of pixel classes.
#define GLOAM_BLIT_TAG(Name, Result)                      \
    struct Name {                                         \
        using ResultType = Result;                        \
        template <class D, class S>                       \
        Result operator()(const BlitArgs& args) const;    \
    }
GLOAM_BLIT_TAG(ConvertBlit, bool);
GLOAM_BLIT_TAG(BlendBlit, bool);
GLOAM_BLIT_TAG(BlitDestRect, RECT);
GLOAM_BLIT_TAG(FlipConvertBlit, bool);
GLOAM_BLIT_TAG(FillRect, bool);
GLOAM_BLIT_TAG(FillRectColor, bool);
GLOAM_BLIT_TAG(StretchClip, bool);
GLOAM_BLIT_TAG(StretchDestRect, RECT);
GLOAM_BLIT_TAG(ImageToSurface, bool);
GLOAM_BLIT_TAG(ImageToSurfaceKeyed, bool);
GLOAM_BLIT_TAG(ImageToDIB, bool);
GLOAM_BLIT_TAG(MaskToAlpha, bool);
#undef GLOAM_BLIT_TAG

// The ten layouts in dispatch order; member 10 * i + j of every family
// serves destination i and source j.
using PixelClasses = std::tuple<CPixelR8G8B8, CPixelA8R8G8B8, CPixelX8R8G8B8, CPixelR5G6B5,
                                CPixelX1R5G5B5, CPixelA1R5G5B5, CPixelA4R4G4B4, CPixelR3G3B2,
                                CPixelA8R3G3B2, CPixelX4R4G4B4>;
constexpr int kPixelFormatCount = 10;

// Position of a format number in the dispatch order, -1 for no class (28 included).
inline int PixelFormatIndex(int format) {
    constexpr int8_t index[] = {0, 1, 2, 3, 4, 5, 6, 7, -1, 8, 9};
    if (format < PixelFormat::R8G8B8 || format > PixelFormat::X4R4G4B4) return -1;
    return index[format - PixelFormat::R8G8B8];
}

template <size_t I>
using PixelClassAt = std::tuple_element_t<I, PixelClasses>;

// Calls f.template operator()<P>() with the class of a format number; false
// for a format without a class.
template <class F, size_t... I>
bool WithPixelClassImpl(int index, F& f, std::index_sequence<I...>) {
    return ((index == static_cast<int>(I) ? (f.template operator()<PixelClassAt<I>>(), true) : false) || ...);
}
template <class F>
bool WithPixelClass(int format, F f) {
    return WithPixelClassImpl(PixelFormatIndex(format), f, std::make_index_sequence<kPixelFormatCount>{});
}

template <class Op, size_t K>
typename Op::ResultType InvokeBlitKernel(const BlitArgs& args) {
    return Op{}.template operator()<PixelClassAt<K / kPixelFormatCount>, PixelClassAt<K % kPixelFormatCount>>(
        args);
}

template <class Op, size_t... K>
constexpr auto MakeBlitTable(std::index_sequence<K...>) {
    using Fn = typename Op::ResultType (*)(const BlitArgs&);
    return std::array<Fn, sizeof...(K)>{&InvokeBlitKernel<Op, K>...};
}

// Runs the kernel of the pair; a format without a class gives false or the empty rectangle.
template <class Op>
typename Op::ResultType DispatchBlitArgs(Op, int dstFormat, int srcFormat, const BlitArgs& args) {
    static constexpr auto table =
        MakeBlitTable<Op>(std::make_index_sequence<kPixelFormatCount * kPixelFormatCount>{});
    const int d = PixelFormatIndex(dstFormat), s = PixelFormatIndex(srcFormat);
    if (d < 0 || s < 0) {
        if constexpr (std::is_same_v<typename Op::ResultType, RECT>) return kEmptyRect;
        else return typename Op::ResultType{};
    }
    return table[static_cast<size_t>(d * kPixelFormatCount + s)](args);
}

// The argument list without the point or destination rectangle.
inline BlitArgs MakeBlitArgs(uint8_t* dstBits, const uint8_t* srcBits, uint8_t* dstAlphaBits,
                             const uint8_t* srcAlphaBits, bool useKey, uint32_t key, int dstW, int dstH, int srcW,
                             int srcH, int dstPitch, int srcPitch, int dstAlphaPitch, int srcAlphaPitch, RECT srcRect,
                             RECT clipRect, int param1, int param2) {
    BlitArgs a;
    a.dstBits = dstBits, a.srcBits = srcBits, a.dstAlphaBits = dstAlphaBits, a.srcAlphaBits = srcAlphaBits;
    a.useKey = useKey, a.key = key;
    a.dstW = dstW, a.dstH = dstH, a.srcW = srcW, a.srcH = srcH;
    a.dstPitch = dstPitch, a.srcPitch = srcPitch, a.dstAlphaPitch = dstAlphaPitch, a.srcAlphaPitch = srcAlphaPitch;
    a.srcRect = srcRect, a.clipRect = clipRect, a.param1 = param1, a.param2 = param2;
    return a;
}

// The dispatcher with the argument list spelled out (copy-shaped operations).
template <class Op>
typename Op::ResultType DispatchBlit(Op op, uint8_t* dstBits, const uint8_t* srcBits, int dstFormat,
                                     int srcFormat, uint8_t* dstAlphaBits, const uint8_t* srcAlphaBits,
                                     bool useKey, uint32_t key, int dstW, int dstH, int srcW, int srcH,
                                     int dstPitch, int srcPitch, int dstAlphaPitch, int srcAlphaPitch,
                                     int x, int y, RECT srcRect, RECT clipRect, int param1, int param2) {
    BlitArgs a = MakeBlitArgs(dstBits, srcBits, dstAlphaBits, srcAlphaBits, useKey, key, dstW, dstH, srcW, srcH,
                              dstPitch, srcPitch, dstAlphaPitch, srcAlphaPitch, srcRect, clipRect, param1, param2);
    a.x = x, a.y = y;
    return DispatchBlitArgs(op, dstFormat, srcFormat, a);
}

// The stretch form: the destination rectangle in place of the point.
template <class Op>
typename Op::ResultType DispatchBlit(Op op, uint8_t* dstBits, const uint8_t* srcBits, int dstFormat,
                                     int srcFormat, uint8_t* dstAlphaBits, const uint8_t* srcAlphaBits,
                                     bool useKey, uint32_t key, int dstW, int dstH, int srcW, int srcH,
                                     int dstPitch, int srcPitch, int dstAlphaPitch, int srcAlphaPitch,
                                     RECT dstRect, RECT srcRect, RECT clipRect, int param1, int param2) {
    BlitArgs a = MakeBlitArgs(dstBits, srcBits, dstAlphaBits, srcAlphaBits, useKey, key, dstW, dstH, srcW, srcH,
                              dstPitch, srcPitch, dstAlphaPitch, srcAlphaPitch, srcRect, clipRect, param1, param2);
    a.dstRect = dstRect;
    return DispatchBlitArgs(op, dstFormat, srcFormat, a);
}

// Each operation's dispatcher is instantiated once, in the file of its kernels.
#define GLOAM_EXTERN_DISPATCH(Op) \
    extern template Op::ResultType DispatchBlitArgs<Op>(Op, int, int, const BlitArgs&)
GLOAM_EXTERN_DISPATCH(ConvertBlit);
GLOAM_EXTERN_DISPATCH(BlendBlit);
GLOAM_EXTERN_DISPATCH(BlitDestRect);
GLOAM_EXTERN_DISPATCH(FlipConvertBlit);
GLOAM_EXTERN_DISPATCH(FillRect);
GLOAM_EXTERN_DISPATCH(FillRectColor);
GLOAM_EXTERN_DISPATCH(StretchClip);
GLOAM_EXTERN_DISPATCH(StretchDestRect);
GLOAM_EXTERN_DISPATCH(ImageToSurface);
GLOAM_EXTERN_DISPATCH(ImageToSurfaceKeyed);
GLOAM_EXTERN_DISPATCH(ImageToDIB);
GLOAM_EXTERN_DISPATCH(MaskToAlpha);
#undef GLOAM_EXTERN_DISPATCH
#define GLOAM_INSTANTIATE_DISPATCH(Op) \
    template Op::ResultType DispatchBlitArgs<Op>(Op, int, int, const BlitArgs&)

// The one kernel of BlitDestRect: the destination rectangle a copy touches.
RECT BlitDestRectKernel(const BlitArgs& args);

// The stretch blit: StretchClip scales srcRect onto dstRect (nearest pixel,
// alpha carried as by the convert blit) within the clip and both surfaces and
// returns true, also when the clip leaves nothing; false for a null buffer.
// StretchDestRectKernel, shared by all pairs, gives the destination rectangle
// the clipped stretch covers, or the empty rectangle when it covers nothing.
RECT StretchDestRectKernel(const BlitArgs& args);

// Row addressing shared by the kernels.
template <class P>
inline uint8_t* PixelAddress(uint8_t* bits, int pitch, int x, int y) {
    return bits + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(x) * P::kBytes;
}
template <class P>
inline const uint8_t* PixelAddress(const uint8_t* bits, int pitch, int x, int y) {
    return bits + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(x) * P::kBytes;
}

}  // namespace TovoGameSDK4th::Base::Graphics
