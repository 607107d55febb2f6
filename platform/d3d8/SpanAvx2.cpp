// The span kernels for processors with AVX2 (this file is compiled with
// -mavx2; it is only called when the processor has it).
#define SPAN_ISA span_avx2
#define SPAN_KERNEL_NAME DrawSpanAvx2
#define SPAN_COLORS_NAME BlendColorsAvx2
#define SPAN_ROWS_NAME DrawRowsAvx2
#define SPAN_RECTS_NAME DrawRectsAvx2
#include "platform/d3d8/SpanKernel.inc"
