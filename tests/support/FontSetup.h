// A fontconfig set-up of a test's own: one font folder holding copies of
// the fonts given, and a cache folder beside it (pass the file it returns as
// FONTCONFIG_FILE before fontconfig first starts in the process).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace gloam::testing {

// The installed font files the set-ups are made of ("" when absent).
struct InstalledFonts {
    std::string latin;      // a text face without Japanese
    std::string math;       // a face of mathematical symbols
    std::string japanese;   // a face that covers Japanese
    std::string latinMono;  // a fixed-pitch text face without Japanese

    static std::string FirstExisting(std::initializer_list<const char*> files) {
        for (const char* file : files)
            if (std::filesystem::exists(file)) return file;
        return "";
    }
    static InstalledFonts Find() {
        return {FirstExisting({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}),
                FirstExisting({"/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf"}),
                FirstExisting({"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                               "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"}),
                FirstExisting({"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"})};
    }
};

// The set-up's file, in `dir`.
inline std::string WriteFontSetup(const TempDir& dir, const std::vector<std::string>& fonts) {
    dir.Write("fonts/.keep", "");
    dir.Write("cache/.keep", "");
    for (const std::string& font : fonts)
        std::filesystem::copy_file(font, dir.Native("fonts") + "/" + std::filesystem::path(font).filename().string());
    dir.Write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" + dir.Native("fonts") + "</dir>\n<cachedir>" +
                                dir.Native("cache") + "</cachedir>\n</fontconfig>\n");
    return dir.Native("fonts.conf");
}

}  // namespace gloam::testing
