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

POINT CanvasToOutput(const Viewport& vp, int canvasW, int canvasH, POINT canvas) {
    if (canvasW <= 0 || canvasH <= 0) return {vp.x, vp.y};
    return {static_cast<LONG>(vp.x + FloorDiv((2 * static_cast<int64_t>(canvas.x) + 1) * vp.width,
                                              2 * static_cast<int64_t>(canvasW))),
            static_cast<LONG>(vp.y + FloorDiv((2 * static_cast<int64_t>(canvas.y) + 1) * vp.height,
                                              2 * static_cast<int64_t>(canvasH)))};
}

}  // namespace window
