// The span kernels for processors with AVX-512 (byte and word instructions);
// this file is compiled with -mavx512f -mavx512bw and only called when the
// processor has both.
//
// GCC 12's AVX-512 intrinsics start from a deliberately undefined register
// (`__Y = __Y`), which -Wmaybe-uninitialized reports once they are inlined.
#include "platform/os/CodeTarget.h"
GLOAM_IGNORE_GCC_WARNING("-Wmaybe-uninitialized")
#define SPAN_KERNEL_NAME DrawSpanAvx512
#define SPAN_COLORS_NAME BlendColorsAvx512
#include "platform/d3d8/SpanKernel.inc"
