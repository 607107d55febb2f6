// The generators of the random transition kernels: one per kernel instance,
// created on first use, and the draw that a test's source may replace.
#pragma once

#include <cstdint>

#include "engine/base/Random.h"

namespace TovoGameSDK4th::Base::Graphics {

// CRandom::Random(n) of the generator, or of the installed draw source.
uint32_t DrawTransitionRandom(Math::CRandom& generator, uint32_t n);

// The generator of the (Op, D, S) kernel, seeded from the clock when first asked for.
template <class Op, class D, class S>
Math::CRandom& KernelGenerator() {
    static Math::CRandom generator;
    return generator;
}

}  // namespace TovoGameSDK4th::Base::Graphics
