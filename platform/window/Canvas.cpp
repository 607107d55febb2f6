// The canvas in its output: scaling with the aspect kept, letterbox bars, and
// the mapping of points between output pixels and canvas pixels.
#include <cstdint>

#include "platform/window/Window.h"

namespace window {

Viewport ComputeViewport(int canvasW, int canvasH, int outW, int outH) {
    if (canvasW <= 0 || canvasH <= 0 || outW <= 0 || outH <= 0) return {};
    Viewport vp;
    if (static_cast<int64_t>(outW) * canvasH <= static_cast<int64_t>(outH) * canvasW) {
        vp.width = outW;
        vp.height = static_cast<int>(static_cast<int64_t>(outW) * canvasH / canvasW);
    } else {
        vp.height = outH;
        vp.width = static_cast<int>(static_cast<int64_t>(outH) * canvasW / canvasH);
    }
    vp.x = (outW - vp.width) / 2;
    vp.y = (outH - vp.height) / 2;
    return vp;
}

namespace {
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
}  // namespace

POINT OutputToCanvas(const Viewport& vp, int canvasW, int canvasH, POINT output) {
    if (vp.width <= 0 || vp.height <= 0) return {-1, -1};
    return {static_cast<LONG>(FloorDiv(static_cast<int64_t>(output.x - vp.x) * canvasW, vp.width)),
            static_cast<LONG>(FloorDiv(static_cast<int64_t>(output.y - vp.y) * canvasH, vp.height))};
}

namespace {
// The output pixel at the centre of a canvas pixel's span, or the first one
// inside the span when the centre rounds down out of it.
LONG ToOutput(int origin, int span, int canvas, LONG c) {
    const int64_t left = static_cast<int64_t>(c) * span;
    int64_t o = FloorDiv((2 * static_cast<int64_t>(c) + 1) * span, 2 * static_cast<int64_t>(canvas));
    if (o * canvas < left) o = -FloorDiv(-left, canvas);
    return static_cast<LONG>(origin + o);
}
}  // namespace

POINT CanvasToOutput(const Viewport& vp, int canvasW, int canvasH, POINT canvas) {
    if (canvasW <= 0 || canvasH <= 0) return {vp.x, vp.y};
    return {ToOutput(vp.x, vp.width, canvasW, canvas.x), ToOutput(vp.y, vp.height, canvasH, canvas.y)};
}

}  // namespace window
