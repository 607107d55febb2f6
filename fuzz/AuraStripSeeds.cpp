// Seeds of aura_strip: the demo game's strip file as its generator writes
// it, and that file ended without "##", with commas, with a strip below
// three pixels and without its "#aura_pos" line.
#include <string>

#include "fuzz/SeedRegistry.h"
#include "tools/demo/GameFolder.h"
#include "tools/demo/Screens.h"

namespace {

using gloam::fuzz::Seeds;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

Seeds AuraStrips() {
    demo::GameFolder folder;
    if (!demo::AddEffectPictures(folder)) return {};
    const std::string demo = folder.Files().at("ev\\aura.txt");
    return {
        {"demo.txt", demo},
        {"unended.txt", Replaced(demo, "##\n", "")},
        {"commas.txt", Replaced(demo, " ", ",")},
        {"small.txt", Replaced(demo, "##\n", "2 0 50\n10 5 7\n##\n")},
        {"refused.txt", Replaced(demo, "#aura_pos", "#aura")},
    };
}

const gloam::fuzz::SeedGroup kAuraStrips{"aura_strip", AuraStrips};

}  // namespace
