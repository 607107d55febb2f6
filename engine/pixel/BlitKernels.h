// Building one operation's kernels in two files.
#pragma once

#include "engine/pixel/Blit.h"

namespace TovoGameSDK4th::Base::Graphics {

// An operation's kernels may be built in two files, each taking the pairs of
// half the destination layouts (a file of a hundred kernels takes long to
// optimise): GLOAM_KERNELS_OF(extern, Op, First) in the file of the
// dispatcher declares the five from destination First on, and
// GLOAM_KERNELS_OF(, Op, First) in the other instantiates them.
static_assert(kPixelFormatCount == 10, "GLOAM_KERNELS_OF spells out ten source layouts and five destinations");
#define GLOAM_KERNEL_PAIRS(Keyword, Op, D)                                                                   \
    Keyword template Op::ResultType Op::operator()<PixelClassAt<D>, PixelClassAt<0>>(const BlitArgs&) const; \
    Keyword template Op::ResultType Op::operator()<PixelClassAt<D>, PixelClassAt<1>>(const BlitArgs&) const; \
    Keyword template Op::ResultType Op::operator()<PixelClassAt<D>, PixelClassAt<2>>(const BlitArgs&) const; \
    Keyword template Op::ResultType Op::operator()<PixelClassAt<D>, PixelClassAt<3>>(const BlitArgs&) const; \
    Keyword template Op::ResultType Op::operator()<PixelClassAt<D>, PixelClassAt<4>>(const BlitArgs&) const; \
    Keyword template Op::ResultType Op::operator()<PixelClassAt<D>, PixelClassAt<5>>(const BlitArgs&) const; \
    Keyword template Op::ResultType Op::operator()<PixelClassAt<D>, PixelClassAt<6>>(const BlitArgs&) const; \
    Keyword template Op::ResultType Op::operator()<PixelClassAt<D>, PixelClassAt<7>>(const BlitArgs&) const; \
    Keyword template Op::ResultType Op::operator()<PixelClassAt<D>, PixelClassAt<8>>(const BlitArgs&) const; \
    Keyword template Op::ResultType Op::operator()<PixelClassAt<D>, PixelClassAt<9>>(const BlitArgs&) const;
#define GLOAM_KERNELS_OF(Keyword, Op, First)                                              \
    GLOAM_KERNEL_PAIRS(Keyword, Op, First)                                                \
    GLOAM_KERNEL_PAIRS(Keyword, Op, First + 1) GLOAM_KERNEL_PAIRS(Keyword, Op, First + 2) \
        GLOAM_KERNEL_PAIRS(Keyword, Op, First + 3) GLOAM_KERNEL_PAIRS(Keyword, Op, First + 4)

}  // namespace TovoGameSDK4th::Base::Graphics
