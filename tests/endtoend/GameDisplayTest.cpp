// The game on a real display: screenshots of the logo, the title and the
// main menu.  Skipped unless GLOAM_DISPLAY_TEST names a folder for them; run
// it under a virtual display, for example
//   GLOAM_DISPLAY_TEST=/tmp/shots ASAN_OPTIONS=detect_leaks=0 xvfb-run -s "-screen 0 1024x768x24"
//   build/debug/tests/test_endtoend --gtest_filter=GameDisplay*
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/endtoend/GameRunner.h"
#include "tests/endtoend/Screenshot.h"

namespace {

TEST(GameDisplay, LogoTitleAndMenuReachTheScreen) {
    const char* folder = std::getenv("GLOAM_DISPLAY_TEST");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "no display test folder";
    const std::string shots = folder;
    std::filesystem::create_directories(shots);
    std::atomic<bool> done{false};
    // Answers each handshake with a screenshot of the whole screen.
    std::thread camera([&] {
        while (!done) {
            for (const auto& entry : std::filesystem::directory_iterator(shots)) {
                if (entry.path().extension() != ".ready") continue;
                const std::string base = (entry.path().parent_path() / entry.path().stem()).string();
                std::system(("import -window root '" + base + ".png'").c_str());
                std::filesystem::remove(entry.path());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    TempDir userData;
    const gloam::testing::GameRun run = gloam::testing::RunGame(GLOAM_DEMO_DIR, R"(
until-scene 2
frames 45
handshake game-logo
key SPACE
until-scene 3 900
frames 240
handshake game-title
key SPACE
until-scene 4 200
frames 10
handshake game-menu
answer yes
close
frames 30
)",
                                                                userData.Path(),
                                                                {{"GLOAM_HEADLESS", ""},
                                                                 {"SDL_VIDEODRIVER", ""},
                                                                 {"GLOAM_AUTOPLAY_SHOTS", shots}});
    done = true;
    camera.join();
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    for (const char* name : {"game-logo", "game-title", "game-menu"}) {
        const std::string shot = shots + "/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(shot)) << shot;
        EXPECT_GT(gloam::testing::ScreenshotColours(shot), 16) << shot;
    }
}

}  // namespace
