// The progress dialog's picture, headless; and the dialog on a real display.
// The display test is skipped unless GLOAM_DISPLAY_TEST names a folder for
// its screenshot; run it under a virtual display, for example
//   GLOAM_DISPLAY_TEST=/tmp/shots xvfb-run -s "-screen 0 1024x768x24"
//   build/debug/tests/test_installer --gtest_filter=SdlSetupDialogDisplay*
// and look at /tmp/shots/setup_dialog.png.  (The X libraries SDL unloads at
// its end leave a few allocations LeakSanitizer cannot name; add
// ASAN_OPTIONS=detect_leaks=0 for this run by hand.)
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "installer/SdlSetupUI.h"
#include "platform/os/ShiftJis.h"

namespace installer_test {
namespace {

namespace UI = TovoGameSDK4th::Installer;
using Layout = UI::SetupDialogLayout;
using Box = Layout::Box;

uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[static_cast<size_t>(y * Layout::kWidth + x)]; }

// Pixels in the box that differ from `background`.
int Ink(const std::vector<uint32_t>& p, const Box& box, uint32_t background) {
    int ink = 0;
    for (int y = box.y; y < box.y + box.h; ++y)
        for (int x = box.x; x < box.x + box.w; ++x) ink += At(p, x, y) != background;
    return ink;
}

// Columns of the bar's middle row in the fill colour.
int BarFill(const std::vector<uint32_t>& p) {
    const Box& bar = Layout::kBar;
    int filled = 0;
    for (int x = bar.x; x < bar.x + bar.w; ++x) filled += At(p, x, bar.y + bar.h / 2) == Layout::kBarFill;
    return filled;
}

TEST(SdlSetupDialogTest, TextLineCaptionAndButtonAreDrawnInTheirPlaces) {
    const std::vector<uint32_t> empty = UI::PaintSetupDialog("", 0);
    const std::vector<uint32_t> text = UI::PaintSetupDialog(SJIS("インストール準備中"), 0);
    ASSERT_EQ(text.size(), static_cast<size_t>(Layout::kWidth * Layout::kHeight));
    EXPECT_EQ(Ink(empty, Layout::kText, Layout::kFace), 0);
    EXPECT_GT(Ink(text, Layout::kText, Layout::kFace), 100);
    // The text stays in its line: everything outside it is the same.
    int elsewhere = 0;
    for (int y = 0; y < Layout::kHeight; ++y)
        for (int x = 0; x < Layout::kWidth; ++x) {
            const Box& line = Layout::kText;
            const bool inLine = x >= line.x && x < line.x + line.w && y >= line.y && y < line.y + line.h;
            if (!inLine) elsewhere += At(text, x, y) != At(empty, x, y);
        }
    EXPECT_EQ(elsewhere, 0);
    EXPECT_GT(Ink(empty, Layout::kCaption, Layout::kCaptionFace), 100);  // "インストール中"
    const Box& button = Layout::kButton;
    const Box label{button.x + 2, button.y + 2, button.w - 4, button.h - 4};
    EXPECT_GT(Ink(empty, label, At(empty, label.x, label.y)), 50);  // "キャンセル"
}

TEST(SdlSetupDialogTest, LongTextIsClippedToItsLine) {
    const std::string longText(400, 'W');
    const std::vector<uint32_t> text = UI::PaintSetupDialog(longText, 0);
    const Box& line = Layout::kText;
    EXPECT_EQ(Ink(text, {line.x + line.w, line.y, Layout::kWidth - line.x - line.w, line.h}, Layout::kFace), 0);
}

TEST(SdlSetupDialogTest, BarFillIsProportionalToThePosition) {
    const int inner = Layout::kBar.w - 2;
    const struct {
        uint32_t percent;
        int filled;
    } cases[] = {{0, 0}, {1, inner / 100}, {50, inner / 2}, {100, inner}, {250, inner}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        const std::vector<uint32_t> p = UI::PaintSetupDialog("", c.percent);
        EXPECT_EQ(BarFill(p), c.filled);
        if (c.filled > 0) {
            EXPECT_EQ(At(p, Layout::kBar.x + 1, Layout::kBar.y + 1), Layout::kBarFill);
        }
    }
}

// ---- on a display -------------------------------------------------------------

// A P6 picture as 0xRRGGBB pixels.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

bool ReadPpm(const std::string& path, Screenshot* shot) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    int maxValue = 0;
    const bool header = std::fscanf(f, "P6 %d %d %d", &shot->width, &shot->height, &maxValue) == 3 &&
                        maxValue == 255 && std::fgetc(f) != EOF;
    std::vector<unsigned char> rgb(static_cast<size_t>(shot->width * shot->height * 3));
    const bool body = header && std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
    std::fclose(f);
    for (size_t i = 0; body && i < rgb.size(); i += 3)
        shot->pixels.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
    return body;
}

TEST(SdlSetupDialogDisplayTest, DialogShowsHalfABarAndIgnoresCloseRequests) {
    const char* folder = std::getenv("GLOAM_DISPLAY_TEST");
    if (!folder || !*folder) GTEST_SKIP() << "no display test folder";
    std::unique_ptr<UI::CSdlSetupUI> ui = UI::CSdlSetupUI::Create();
    ASSERT_TRUE(ui);
    ASSERT_NE(ui->CreateProgress(), nullptr);
    ui->SetProgressText(SJIS("インストール準備中"));
    ui->ShowProgress();
    ui->SetProgressText(SJIS("data\\script.pak をコピーしています"));
    ui->SetProgressPos(50);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(ui->DialogWindow());
    SDL_PushEvent(&close);
    for (int i = 0; i < 30; ++i) ui->Pump();  // lets the display catch up; not a timing test
    ASSERT_NE(ui->DialogWindow(), nullptr);
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(ui->DialogWindow(), &wx, &wy);

    const std::string base = std::string(folder) + "/setup_dialog";
    EXPECT_EQ(std::system(("import -window root '" + base + ".png'").c_str()), 0);
    ASSERT_EQ(std::system(("import -window root -depth 8 'ppm:" + base + ".ppm'").c_str()), 0);
    Screenshot shot;
    ASSERT_TRUE(ReadPpm(base + ".ppm", &shot));
    const Box& bar = Layout::kBar;
    const int row = wy + bar.y + bar.h / 2;
    ASSERT_LT(wx + bar.x + bar.w, shot.width);
    ASSERT_LT(row, shot.height);
    EXPECT_EQ(shot.At(wx + bar.x + bar.w / 4, row), Layout::kBarFill & 0xFFFFFF);
    EXPECT_NE(shot.At(wx + bar.x + bar.w * 3 / 4, row), Layout::kBarFill & 0xFFFFFF);
    EXPECT_EQ(shot.At(wx + 2, wy + Layout::kCaption.h + 2), Layout::kFace & 0xFFFFFF);
    EXPECT_EQ(shot.At(wx + Layout::kWidth - 2, wy + 2), Layout::kCaptionFace & 0xFFFFFF);
    ui->DestroyProgress();
}

}  // namespace
}  // namespace installer_test
