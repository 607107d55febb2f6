// The draw of the random transition kernels.
#include "engine/kernels/transition/TransitionKernel.h"

#include "engine/kernels/transition/TransitionBlit.h"

namespace TovoGameSDK4th::Base::Graphics {

namespace {

// Routes each draw of the random kernels to the installed source's Next() modulo n or, while this
// pointer is null, to the generator passed in; n == 0 returns 0 without touching either.
ITransitionDrawSource* g_DrawSource = nullptr;

}  // namespace

void SetTransitionDrawSource(ITransitionDrawSource* source) { g_DrawSource = source; }

uint32_t DrawTransitionRandom(Math::CRandom& generator, uint32_t n) {
    if (n == 0) return 0;
    if (g_DrawSource) return g_DrawSource->Next() % n;
    return generator.Random(n);
}

}  // namespace TovoGameSDK4th::Base::Graphics
