// Seeds of the layout-animation target: the demo's turning star, files of
// every record kind with a part image, and numbers at their limits.
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedRegistry.h"
#include "tests/support/BmpFixture.h"

namespace {

using gloam::fuzz::JoinParts;
using gloam::fuzz::Seeds;

// A strip of four 8 x 8 cells, each a shade of its own.
std::string Strip() {
    gloam::testing::BmpSpec spec;
    spec.width = 32, spec.height = 8;
    spec.colour = [](int x, int y) {
        const auto shade = static_cast<uint8_t>(60 * (x / 8) + y);
        return gloam::testing::Bgr{shade, static_cast<uint8_t>(255 - shade), 128};
    };
    return gloam::testing::MakeBmp(spec);
}

// The demo's turning star: four cells, eight frames moving right.
std::string Sparkle() {
    std::string text = "#anime_text\n// a star turning and fading\n#init p.bmp 4 1\n";
    const int alphas[] = {255, 230, 200, 230};
    for (int i = 0; i < 8; ++i) {
        text += "#frame 0 " + std::to_string(i % 4) + " 0 " + std::to_string(i * 4) + " 0 " +
                std::to_string(alphas[i % 4]) + " 4\n";
    }
    return text;
}

const gloam::fuzz::SeedGroup kSeeds{"anime_layout", [] {
    return Seeds{
        {"sparkle", JoinParts({Sparkle(), Strip()})},
        {"records", JoinParts({"#anime_text\n#frame 0,1,1,5,-3,128,4\n#init p.bmp,2,2\n#frame 0,0,0,0,0,255,0\n"
                               "#frame 0,0,0,0,0,255,0\n#frame 3,0,0,0,0,255,2\n#init missing.bmp,1,1\n"
                               "#frame 1,0,0,0,0,255,1\n#other 1 2 3\n",
                               Strip()})},
        {"limits", JoinParts({"#anime_text\n#init p.bmp,0,-1\n#frame 0,-1,99,2147483647,-2147483648,300,-100000000\n"
                              "#frame 0,2147483647,0,0,0,-1,100000001\n",
                              Strip()})},
        {"text_only", "#anime_text\n#frame 0,0,0,0,0,255,1\n#frame 0,0,0,0,0,255,-1\n#frame 0,0,0,0,0,255,0\n"},
    };
}};

}  // namespace
