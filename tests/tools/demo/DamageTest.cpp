// Damaged copies of the built game: each case spoils what it says and
// nothing else, and never the original it was copied from.
#include "tools/demo/Damage.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "DemoFixture.h"
#include "engine/base/AppInitializer.h"

namespace {

namespace fs = std::filesystem;
using namespace demo_test;

// File asks only that the bytes load; the others need usable content. That is how
// garbage-title-music can pass File and fail Sound on the same path.
enum class Probe { File, Image, AlphaPlane, Sound, InitKeys };

// Whether the game would get what it asks for.
bool Succeeds(Probe probe, const std::string& path) {
    switch (probe) {
    case Probe::File: return Loads(path);
    case Probe::Image: {
        Graphics2D::CImageFile image;
        return image.Open(path);
    }
    case Probe::AlphaPlane: {
        Graphics2D::CImageFile image;
        return image.Open(path) && image.GetAlphaBits() != nullptr;
    }
    case Probe::Sound: {
        Sound::CAudioFile sound;
        return sound.Open(path);
    }
    case Probe::InitKeys: {
        // The result of Load is not looked at: the key's value decides, so an init.ini that loads
        // but is empty fails here.
        TovoGameSDK4th::Base::AppFrame::CInitializerScript init;
        init.Load(path);
        return init.GetInt("WindowWidth") == 800;
    }
    }
    return false;
}

// The field works is the outcome wanted after the damage; before it, the path must pass its probe
// whatever works says.
struct Check {
    Probe probe;
    const char* path;
    bool works;
};

// Keyed by the damage case's name; a case with no entry here fails the test. Checks that expect
// success mark the limits of the damage: damaged-member loses d_000_001.bmp but must still open
// d_000_000.bmp.
const std::map<std::string, std::vector<Check>>& Expectations() {
    static const std::map<std::string, std::vector<Check>> table = {
        {"no-init", {{Probe::File, "cfg\\init.ini", false}, {Probe::Image, "obj\\b_000_000.bmp", true}}},
        {"empty-init", {{Probe::File, "cfg\\init.ini", true}, {Probe::InitKeys, "cfg\\init.ini", false}}},
        {"no-title-music", {{Probe::Sound, "bgm\\bgm_005.ogg", false}, {Probe::Sound, "sys\\001.ogg", true}}},
        {"garbage-title-music",
         {{Probe::File, "bgm\\bgm_005.ogg", true}, {Probe::Sound, "bgm\\bgm_005.ogg", false}}},
        {"truncated-image", {{Probe::Image, "obj\\b_000_000.bmp", false}, {Probe::Image, "obj\\b_000_001.bmp", true}}},
        {"truncated-alpha",
         {{Probe::Image, "obj\\b_000_004.bmp", true}, {Probe::AlphaPlane, "obj\\b_000_004.bmp", false}}},
        {"damaged-archive",
         {{Probe::Image, "obj\\a_000_000.bmp", false},
          {Probe::Image, "obj\\d_000_001.bmp", false},
          {Probe::Image, "obj\\b_000_000.bmp", true}}},
        {"damaged-member",
         {{Probe::Image, "obj\\d_000_001.bmp", false},
          {Probe::Image, "obj\\d_000_000.bmp", true},
          {Probe::AlphaPlane, "obj\\a_000_001.bmp", true}}},
        {"no-system-sounds", {{Probe::Sound, "sys\\001.ogg", false}, {Probe::Sound, "bgm\\bgm_005.ogg", true}}},
    };
    return table;
}

// The generated files of a game folder (those its manifest lists).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // The manifest lies beside the folder, as its path plus ".files"; without it the map stays
    // empty. A listed file that cannot be opened is kept as an empty string, so losing a file that
    // had content shows as a difference.
    std::map<std::string, std::string> files;
    std::ifstream manifest(root.string() + ".files");
    for (std::string name; std::getline(manifest, name);) {
        std::ifstream in(root / name, std::ios::binary);
        files[name] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

class Damage : public GameFolderTest {};

TEST_F(Damage, EveryCaseSpoilsWhatItSaysAndLeavesTheOriginal) {
    const auto before = Snapshot(BuiltGame());
    // Two empty snapshots would compare equal at the end and prove nothing.
    ASSERT_FALSE(before.empty());
    for (const demo::DamageCase& damage : demo::DamageCases()) {
        SCOPED_TRACE(damage.name);
        const auto expected = Expectations().find(damage.name);
        ASSERT_NE(expected, Expectations().end()) << "no expectations for this case";
        TempDir copy;
        std::string error;
        ASSERT_TRUE(demo::CopyGameFolder(BuiltGame(), copy.Path(), &error)) << error;
        {
            // Each probe must pass on the undamaged copy first, or a later failure could not be
            // put down to the damage. The block restores the old directory before apply runs.
            ScopedCurrentDirectory inside(copy.Path());
            for (const Check& check : expected->second) EXPECT_TRUE(Succeeds(check.probe, check.path)) << check.path;
        }
        ASSERT_TRUE(damage.apply(copy.Path(), &error)) << error;
        // Declared after copy and so destroyed before it: the process leaves the folder before
        // TempDir deletes it.
        ScopedCurrentDirectory inside(copy.Path());
        for (const Check& check : expected->second) {
            EXPECT_EQ(Succeeds(check.probe, check.path), check.works) << check.path;
        }
    }
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing the contents of the files.
    EXPECT_TRUE(Snapshot(BuiltGame()) == before);
    EXPECT_EQ(demo::FindDamageCase("no-such-case"), nullptr);
}

// The generator is built beside the tests: <build>/tools/demo.
int RunGenerator(const std::string& args) {
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "demo";
    const int status = std::system((program.string() + " " + args + " >/dev/null 2>&1").c_str());
    // Only a normal exit carries an exit code; any other ending becomes -1, which matches none of
    // the codes expected below.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Damage, CommandLineCopiesAndSpoils) {
    TempDir out;
    const std::string copy = out.Native("game");
    EXPECT_EQ(RunGenerator("--damage no-system-sounds --from " + BuiltGame().string() + " " + copy), 0);
    EXPECT_FALSE(fs::exists(copy + "/sys.pak"));
    EXPECT_TRUE(fs::exists(copy + "/cfg/init.ini"));
    EXPECT_TRUE(fs::exists(BuiltGame() / "sys.pak"));
    // The exit code tells the failures apart: 1 for an unknown case name, 2 for an incomplete
    // command line.
    EXPECT_EQ(RunGenerator("--damage no-such-case --from " + BuiltGame().string() + " " + copy), 1);
    EXPECT_EQ(RunGenerator("--damage"), 2);
}

}  // namespace
