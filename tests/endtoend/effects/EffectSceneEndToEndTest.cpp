// The effect scenes of the demo's replay menu (album 3) in the real program,
// headless, on the virtual clock: each picked by a click, played to its end
// and back in the menu, its pictures alive while it plays, and every frame
// the same in a run at the SSE2 level.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "tests/endtoend/GameRunner.h"
#include "tests/endtoend/References.h"

namespace {

using gloam::testing::Checkpoint;
using gloam::testing::GameRun;
using gloam::testing::RunGame;

constexpr int kReplayMenu = 11;
constexpr int kReplayScene = 16;

// The scenes by their slot on the album's page (slot 0 is the tour of all).
struct EffectScene {
    const char* name;
    int slot;
    int firstLook;  // frames from the scene's start to its first checkpoint
};
const EffectScene kScenes[] = {
    {"layout", 1, 50}, {"noise", 2, 50},   {"scroll", 3, 50},    {"sand", 4, 50},   {"rain", 5, 50},
    {"aura", 6, 50},   {"movie", 7, 50},   {"particle", 8, 50},  {"slash", 9, 40},
};
// The second checkpoint this many frames after the first.
constexpr int kSecondLook = 36;

// The main menu, the replay menu with the prologue counted as played, album 3;
// the effects' generators seeded alike in every run.
std::string ToEffectAlbum() {
    return std::string(gloam::testing::kToMainMenu) + R"(
effect-seed 20261215
mark-read scr\S0010.txt
click 124 464
until-scene 11 200
click 727 350
frames 30
)";
}

std::string PlayScene(const EffectScene& scene) {
    const std::string name = scene.name;
    const int x = 137 + 106 * (scene.slot % 5), y = 130 + 86 * (scene.slot / 5);
    return "click " + std::to_string(x) + " " + std::to_string(y) + "\nuntil-scene 16 400\nframes " +
           std::to_string(scene.firstLook) + "\ncheckpoint " + name + "-a\nframes " + std::to_string(kSecondLook) +
           "\ncheckpoint " + name + "-b\nuntil-scene 11 3000\nframes 40\ncheckpoint " + name + "-back\n";
}

std::string EveryScene() {
    std::string script = ToEffectAlbum();
    for (const EffectScene& scene : kScenes) script += PlayScene(scene);
    return script + "answer yes\nclose\nframes 60\n";
}

void ExpectCleanEnd(const GameRun& run) {
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitStatus, 0);
}

const Checkpoint& At(const GameRun& run, const std::string& name) {
    static const Checkpoint missing;
    const Checkpoint* c = run.Find(name);
    EXPECT_NE(c, nullptr) << name;
    return c != nullptr ? *c : missing;
}

TEST(EffectSceneEndToEndTest, EveryEffectScenePlaysToItsEndTheSameAtTheNativeAndTheSse2Level) {
    // Both runs at once: half the time on a machine with a core to spare.
    const std::string script = EveryScene();
    const auto start = [&](std::map<std::string, std::string> env) {
        return std::async(std::launch::async, [script, env] {
            TempDir userData;
            return RunGame(GLOAM_DEMO_DIR, script, userData.Path(), env, std::chrono::seconds(800));
        });
    };
    TempDir shots;
    auto nativeRun = start({{"GLOAM_AUTOPLAY_SHOTS", shots.Path()}}), sse2Run = start({{"GLOAM_SIMD", "sse2"}});
    const GameRun native = nativeRun.get(), sse2 = sse2Run.get();

    ExpectCleanEnd(native);
    std::vector<std::string> firstLooks;
    for (const EffectScene& scene : kScenes) firstLooks.push_back(std::string(scene.name) + "-a");
    gloam::testing::ExpectReferencePictures(shots.Path(), "effect", firstLooks);
    for (const EffectScene& scene : kScenes) {
        const std::string name = scene.name;
        const Checkpoint &a = At(native, name + "-a"), &b = At(native, name + "-b");
        EXPECT_EQ(a.scene, kReplayScene) << name;
        EXPECT_EQ(b.scene, kReplayScene) << name;
        // The effect moves while it plays.
        EXPECT_NE(a.hash, b.hash) << name;
        EXPECT_EQ(At(native, name + "-back").scene, kReplayMenu) << name;
    }
    // The two runs differ in their level and in the threads' timing: every
    // picture alike shows neither counts.
    ExpectCleanEnd(sse2);
    EXPECT_EQ(sse2.Hashes(), native.Hashes());
}

}  // namespace
