// The replay page's tour of the picture changes, played as a player meets
// it: closed until the prologue was read, opened on the last album tab, then
// every transition id in turn under its message, a few frames of each (two
// clicks go on to the next effect whether or not the message had finished
// appearing), and back on the replay page at its end.  The frames are the
// same from run to run and on the narrowest vector paths (but for three, see
// DrawsFromTheProgramsGenerator).
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/transitions/Trans3DFactory.h"
#include "tests/endtoend/GameRunner.h"

namespace {

using gloam::testing::GameRun;
using gloam::testing::RunGame;

// From the main menu to the replay page's last tab, the entry closed and
// then opened by the prologue's read mark, and into the tour.
constexpr char kToTheTour[] = R"(
click 124 464
until-scene 11 200
click 728 500
frames 20
move 30 590
frames 10
checkpoint closed
mark-read scr\S0010.txt
click 728 290
frames 10
click 728 500
frames 20
move 30 590
frames 10
checkpoint opened
click 137 130
until-scene 16 400
checkpoint replaying
frames 150
)";

// Frames of each effect before its checkpoint.
constexpr int kFramesPerEffect = 14;

std::string StopName(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "effect-%02d", index);
    return name;
}

// The opening message read, each effect for a few frames, the closing
// message read, back on the replay page; then the game closed.
std::string TourScript() {
    const std::string next = "click 400 300\nframes 2\nclick 400 300\n";
    std::string script = std::string(gloam::testing::kToMainMenu) + kToTheTour + next;
    for (int i = 0; i < DuruZudo::kTrans3DNameCount; ++i) {
        script += "frames " + std::to_string(kFramesPerEffect) + "\ncheckpoint " + StopName(i) + "\n";
        // The flash holds the scenario a little longer than it lasts: its
        // message comes after it.
        if (DuruZudo::Trans3DNameTable[i].id == -1) script += "frames 40\n";
        script += next;
    }
    script += "frames 20\ncheckpoint last\n" + next;
    script += "until-scene 11 300\nmove 30 590\nframes 30\ncheckpoint back\nanswer yes\nclose\nframes 60\n";
    return script;
}

// The effects whose frames are left out of the comparison between runs: the
// random-block dissolve and the two noise transitions draw from generators
// that live as long as the program (seeded from the clock at their first
// draw, advanced on every frame drawn), and under the automatic player their
// frames were seen to differ from run to run while every other frame stayed
// the same.
bool DrawsFromTheProgramsGenerator(int id) { return id == 5 || id == 54 || id == 55; }

// The checkpoints of `run` whose frames differ from those of `first`, with
// both hashes; a checkpoint missing from `run` counts as different.
std::vector<std::string> Differences(const GameRun& first, const GameRun& run) {
    std::set<std::string> skipped;
    for (int i = 0; i < DuruZudo::kTrans3DNameCount; ++i) {
        if (DrawsFromTheProgramsGenerator(DuruZudo::Trans3DNameTable[i].id)) skipped.insert(StopName(i));
    }
    std::vector<std::string> out;
    for (const gloam::testing::Checkpoint& c : first.checkpoints) {
        if (skipped.count(c.name) != 0) continue;
        const gloam::testing::Checkpoint* other = run.Find(c.name);
        if (other == nullptr || other->hash != c.hash) out.push_back(c.name + " " + c.hash + " " + (other ? other->hash : "-"));
    }
    return out;
}

void ExpectCleanEnd(const GameRun& run) {
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitStatus, 0);
}

// A run of the tour, with real time to spare on a loaded machine.
GameRun Tour(const std::string& userData, const std::map<std::string, std::string>& env = {}) {
    return RunGame(GLOAM_DEMO_DIR, TourScript(), userData, env, std::chrono::seconds(800));
}

TEST(TransitionTourEndToEndTest, EveryEffectInTurnTheSameOnEveryRunAndVectorPath) {
    // Three runs side by side, each a program of its own: two alike, one on
    // the narrowest vector paths.
    TempDir userData, again, narrow;
    auto secondRun = std::async(std::launch::async, [&] { return Tour(again.Path()); });
    auto sse2Run = std::async(std::launch::async, [&] { return Tour(narrow.Path(), {{"GLOAM_SIMD", "sse2"}}); });
    const GameRun run = Tour(userData.Path());
    const GameRun second = secondRun.get();
    const GameRun sse2 = sse2Run.get();
    ExpectCleanEnd(run);
    ASSERT_NE(run.Find("back"), nullptr);
    // The prologue's read mark opens the entry.
    EXPECT_NE(run.Find("opened")->hash, run.Find("closed")->hash);
    EXPECT_EQ(run.Find("replaying")->scene, 16);
    // Every effect's frame differs from every other (its own message and
    // pictures), and the tour ends on the replay page.
    std::set<std::string> hashes;
    for (int i = 0; i < DuruZudo::kTrans3DNameCount; ++i) {
        const gloam::testing::Checkpoint* stop = run.Find(StopName(i));
        ASSERT_NE(stop, nullptr) << StopName(i);
        EXPECT_EQ(stop->scene, 16) << StopName(i);
        hashes.insert(stop->hash);
    }
    EXPECT_EQ(hashes.size(), static_cast<size_t>(DuruZudo::kTrans3DNameCount));
    EXPECT_EQ(run.Find("back")->scene, 11);
    EXPECT_EQ(run.Find("back")->hash, run.Find("opened")->hash);

    ExpectCleanEnd(second);
    ExpectCleanEnd(sse2);
    EXPECT_EQ(Differences(run, second), std::vector<std::string>{});
    EXPECT_EQ(Differences(run, sse2), std::vector<std::string>{});
}

}  // namespace
