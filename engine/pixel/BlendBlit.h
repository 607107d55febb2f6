// The opacity blend blit and its fast kernels.
//
// The general path blends pixel by pixel through CBlitContext. Four
// same-format pairs (R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5 onto themselves, no
// destination plane) take packed kernels whose arithmetic divides by 256;
// each has a scalar reference and SSE2 / AVX2 forms with identical results.
// A8R8G8B8 onto X8R8G8B8 (constant opacity or a source plane) has a packed
// form of the general path, equal to it bit for bit, in SSE2, AVX2 and
// AVX-512 (the other kernels treat the AVX-512 level as AVX2).
#pragma once

#include "engine/pixel/Blit.h"
#include "platform/os/Cpu.h"

namespace TovoGameSDK4th::Base::Graphics {

// The kernels run at os::ChosenSimdLevel(); Reference runs the scalar forms.
using os::SimdLevel;

// The /256 kernels, P one of the four fast layouts. The arguments are already
// clipped (x, y, srcRect) and param1 is the opacity clamped to 0..255.
template <class P>
void BlendBlitConstantKernel(const BlitArgs& clipped, SimdLevel level);
template <class P>
void BlendBlitSrcAlphaKernel(const BlitArgs& clipped, SimdLevel level);

// The general-path blend of A8R8G8B8 onto X8R8G8B8 for the modes Plain
// (srcAlphaBits null) and SrcAlpha, on clipped arguments.
void BlendBlitArgbOntoXrgb(const BlitArgs& clipped, SimdLevel level);

// The general path of one pair on clipped arguments (the reference of every
// packed form that claims bit-exact results).
template <class D, class S>
void BlendBlitGeneral(const BlitArgs& clipped, uint8_t opacity);

}  // namespace TovoGameSDK4th::Base::Graphics
