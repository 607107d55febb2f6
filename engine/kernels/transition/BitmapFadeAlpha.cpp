// The rule fade's software alpha: the alpha of the outgoing picture written
// into a destination of half the rule's size, from a table over the 256 rule
// levels built once a call.
#include <algorithm>

#include "engine/kernels/transition/TransitionBlit.h"

namespace TovoGameSDK4th::Base::Graphics {

namespace {

// table[r]: the alpha of rule level r at progress t (0..1024) with edge e and
// first parameter o. Levels at or above the front F keep 255; below it the
// alpha falls by 256 / (e + 1) a level.
void BuildLevelTable(int e, int o, int t, uint8_t (&table)[256]) {
    const int front = (256 + e) * t / 1024;
    for (int r = 0; r < 256; ++r) {
        const int a = 510 - o - 256 * (front - r) / (e + 1);
        table[r] = static_cast<uint8_t>(std::clamp(a, 0, 255));
    }
}

// How many of count samples, at every second position from first, lie in 0..size-1.
int SamplesInside(int count, int64_t first, int size) {
    if (first >= size) return 0;
    return static_cast<int>(std::min<int64_t>(count, (size - first + 1) / 2));
}

}  // namespace

template <class D>
bool BitmapFadeAlpha(const BitmapFadeRule& rule, const BlitArgs& args) {
    if (!args.dstBits || !rule.plane) return false;
    ClippedBlit c;
    if (!ClipBlit(args, &c)) return true;
    if constexpr (D::kHasAlpha) {
        uint8_t table[256];
        BuildLevelTable(rule.edge, std::clamp(args.param1, 0, 255), std::clamp(args.param2, 0, 1024), table);
        // The clipped point never lies left of or above the requested one.
        const int64_t column = 2 * (int64_t{c.x} - args.x), row = 2 * (int64_t{c.y} - args.y);
        const int w = SamplesInside(c.Width(), column, rule.width);
        const int h = SamplesInside(c.Height(), row, rule.height);
        if (w == 0 || h == 0) return true;
        const uint8_t* levels = rule.plane + row * rule.pitch + column;
        uint8_t* dst = PixelAddress<D>(args.dstBits, args.dstPitch, c.x, c.y);
        for (int j = 0; j < h; ++j, dst += args.dstPitch, levels += 2 * static_cast<ptrdiff_t>(rule.pitch)) {
            for (int i = 0; i < w; ++i) PixelAt<D>(dst + i * D::kBytes).SetA(table[levels[2 * i]]);
        }
    }
    return true;
}

bool BitmapFadeAlphaDispatch(const BitmapFadeRule& rule, int dstFormat, int srcFormat, const BlitArgs& args) {
    if (PixelFormatIndex(srcFormat) < 0) return false;
    bool result = false;
    WithPixelClass(dstFormat, [&]<class D>() { result = BitmapFadeAlpha<D>(rule, args); });
    return result;
}

}  // namespace TovoGameSDK4th::Base::Graphics
