// The span kernels for the SSE2 baseline.
#define SPAN_ISA span_sse2
#define SPAN_KERNEL_NAME DrawSpanSse2
#define SPAN_COLORS_NAME BlendColorsSse2
#define SPAN_ROWS_NAME DrawRowsSse2
#define SPAN_RECTS_NAME DrawRectsSse2
#include "platform/d3d8/SpanKernel.inc"
