// The two font set-ups a player may have, DejaVu Sans alone (no face for
// Japanese) and DejaVu Sans with the IPA faces, and a way to run tests of the
// running program under each: fontconfig reads its set-up once a process,
// so each set-up runs them in a process of its own.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/FontSetup.h"
#include "tests/support/TempDir.h"

namespace gloam::testing {

// Runs the tests `filter` ("Suite.Name", gtest's filter) of this program
// once under each set-up; a run that fails shows its output.  False when a
// set-up's fonts are not installed (nothing was run).
inline bool PassInEachFontSetUp(const std::string& filter) {
    const InstalledFonts installed = InstalledFonts::Find();
    if (installed.latin.empty()) return false;
    // The four IPA faces the Japanese system faces map to.
    std::vector<std::string> withJapanese = {installed.latin};
    for (const char* file : {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                             "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf",
                             "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf",
                             "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf"}) {
        if (!std::filesystem::exists(file)) return false;
        withJapanese.push_back(file);
    }
    struct SetUp {
        const char* name;
        std::vector<std::string> fonts;
    };
    const SetUp setUps[] = {{"DejaVu alone", {installed.latin}}, {"DejaVu and the IPA faces", withJapanese}};
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
    if (n <= 0) return false;
    self.resize(static_cast<size_t>(n));
    for (const SetUp& setUp : setUps) {
        TempDir dir;
        const std::string config = WriteFontSetup(dir, setUp.fonts);
        const std::string command =
            "FONTCONFIG_FILE='" + config + "' '" + self + "' --gtest_filter='" + filter + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr) << command;
        if (pipe == nullptr) continue;
        std::string output;
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
        const int status = pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << setUp.name << ":\n" << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << setUp.name << ":\n" << output;
    }
    return true;
}

}  // namespace gloam::testing
