// Seeds of the script frame: the demo's scene scripts alone, and with bytes
// for the calls of every bound function (fuzz/ScriptFrameFuzz.cpp).
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/HeadlessGame.h"
#include "fuzz/SeedRegistry.h"

namespace {

using gloam::fuzz::DemoText;
using gloam::fuzz::JoinParts;

// Argument bytes that walk through every kind of argument.
std::string Walk(size_t n, int step) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += static_cast<char>(i * step + i / 7);
    return out;
}

const gloam::fuzz::SeedGroup kSeeds{"script_frame", [] {
    const std::string title = DemoText("pg/title.txt");
    const std::string loop = "function scene() { local n = 0; while (true) { SetSpriteBright(0, n++); Suspend(); } }\n";
    return gloam::fuzz::Seeds{
        {"main.txt", DemoText("pg/main.txt")},
        {"entry.txt", DemoText("pg/entry.txt")},
        {"title.txt", title},
        {"common.txt", DemoText("pg/common.txt")},
        {"no_arguments.calls", JoinParts({loop, std::string(1, '\0')})},
        {"walk.calls", JoinParts({loop, Walk(1500, 13)})},
        {"title_walk.calls", JoinParts({title, Walk(3000, 29)})},
    };
}};

}  // namespace
