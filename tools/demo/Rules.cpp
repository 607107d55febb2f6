// The rule images of the rule-image fade: 800 x 600 greys whose blue gives
// the order in which the outgoing picture goes (dark first), with an .alp
// plane equal to the grey for the device path that reads the alpha.
// r_000 wipes from left to right, r_001 from the centre outwards.
#include <algorithm>
#include <cmath>
#include <functional>

#include "tools/demo/Screens.h"

namespace demo {

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// A rule whose level at (x, y) is level(x, y), 0..255.
Canvas Rule(const std::function<int(int, int)>& level) {
    Canvas c(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const auto g = static_cast<uint32_t>(std::clamp(level(x, y), 0, 255));
            c.Set(x, y, Argb(g, g, g, g));
        }
    }
    return c;
}

}  // namespace

bool AddRulePictures(GameFolder& folder) {
    const Canvas wipe = Rule([](int x, int) { return x * 255 / (kWidth - 1); });
    const double reach = std::hypot(kWidth / 2.0, kHeight / 2.0);
    const Canvas radial = Rule([reach](int x, int y) {
        return static_cast<int>(std::hypot(x + 0.5 - kWidth / 2.0, y + 0.5 - kHeight / 2.0) * 255.0 / reach);
    });
    return AddPicture(folder, "rule\\r_000", wipe, Depth::Palette8, Plane::Alpha) &&
           AddPicture(folder, "rule\\r_001", radial, Depth::Palette8, Plane::Alpha);
}

}  // namespace demo
