// The game on settings a display cannot show: a window larger than the
// display is held to the display's size (told once in the log), and a
// system that gives no device to draw with tells the player and ends the
// game with a failure status.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "tests/endtoend/GameRunner.h"

namespace gloam::testing {
namespace {

// The width and height a BMP file's header gives (the rows' order aside).
std::pair<int32_t, int32_t> BmpSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[26] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const auto at = [&](int offset) {
        return static_cast<int32_t>(header[offset] | header[offset + 1] << 8 | header[offset + 2] << 16 |
                                    static_cast<uint32_t>(header[offset + 3]) << 24);
    };
    const int32_t height = at(22);
    return {at(18), height < 0 ? -height : height};
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The headless display is 1920 x 1080: a width of int's end and a height of
// one more than a device takes make a window of the display's size.
TEST(SettingsEndToEnd, AWindowLargerThanTheDisplayIsHeldToItAndToldOnce) {
    TempDir folder, userData, shots;
    PrepareDemoWithSettings(folder.Path() + "/game", "WindowWidth 2147483647\nWindowHeight 16385\n");
    const GameRun run = RunGame(folder.Path() + "/game", "frames 20\nscreenshot logo\nanswer yes\nclose\nframes 30\n",
                                userData.Path(), {{"GLOAM_AUTOPLAY_SHOTS", shots.Path()}});
    for (const std::string& e : run.errors) ADD_FAILURE() << e;
    EXPECT_EQ(run.exitStatus, 0);
    const auto [width, height] = BmpSize(shots.Native("logo.bmp"));
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    EXPECT_EQ(Count(run.log, "WindowWidth 2147483647 to 0..1920"), 1) << run.log;
    EXPECT_EQ(Count(run.log, "WindowHeight 16385 to 0..1080"), 1) << run.log;
}

// No device can be made: the player is told why, in both languages, and the
// game ends at once with a failure status.
TEST(SettingsEndToEnd, WithoutADeviceThePlayerIsToldAndTheGameFails) {
    TempDir userData;
    const GameRun run = RunGame(GLOAM_DEMO_DIR, "no-device\nframes 30\n", userData.Path());
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.frames, 0);
    ASSERT_EQ(run.messages.size(), 1u) << ::testing::PrintToString(run.messages);
    EXPECT_NE(run.messages[0].find("No device to draw the game's screen could be made"), std::string::npos)
        << run.messages[0];
    EXPECT_NE(run.messages[0].find("画面を描くデバイスを作れない"), std::string::npos) << run.messages[0];
    EXPECT_NE(run.log.find("CMyAppBase::MainLoop()"), std::string::npos) << run.log;
}

}  // namespace
}  // namespace gloam::testing
