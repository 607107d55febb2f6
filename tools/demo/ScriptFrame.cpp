// Pictures of the script frame's scenes: the five particle images of the
// title script, glowing dots from the largest (nearest, fastest) to the
// smallest, on black (they are drawn additively).
#include <string>

#include "tools/demo/Screens.h"
#include "tools/demo/Widgets.h"

namespace demo {

namespace {

Canvas Particle(int size, uint32_t rgb) {
    Canvas c(size, size, Rgb(0x000000));
    const double centre = size / 2.0;
    c.Glow(centre, centre, centre, Rgb(rgb));
    c.Disc(centre, centre, size / 6.0 + 0.5, Rgb(0xffffff));
    return c;
}

}  // namespace

bool AddScriptFramePictures(GameFolder& folder) {
    struct Dot {
        int size;
        uint32_t rgb;
    };
    constexpr Dot kDots[] = {{16, 0xa0c0ff}, {13, 0xc0d0ff}, {10, 0xe0e8ff}, {8, 0xfff0c0}, {6, 0xffe0a0}};
    for (int i = 0; i < 5; ++i) {
        const std::string base = "eff\\ptc_00" + std::to_string(i);
        if (!AddPicture(folder, base, Particle(kDots[i].size, kDots[i].rgb), Depth::True24, Plane::None)) return false;
    }
    return true;
}

}  // namespace demo
