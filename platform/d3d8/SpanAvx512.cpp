// The span kernels for processors with AVX-512 (byte and word instructions);
// this file is compiled with -mavx512f -mavx512bw and only called when the
// processor has both.
#define SPAN_ISA span_avx512
#define SPAN_KERNEL_NAME DrawSpanAvx512
#define SPAN_COLORS_NAME BlendColorsAvx512
#define SPAN_ROWS_NAME DrawRowsAvx512
#define SPAN_RECTS_NAME DrawRectsAvx512
#include "platform/d3d8/SpanKernel.inc"
