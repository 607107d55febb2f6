// The progress dialog's picture; the dialog as a window of the window layer,
// headless; and the dialog on a real display.  The display test is skipped
// unless GLOAM_DISPLAY_TEST names a folder for its screenshot; run it under
// a virtual display, for example
//   GLOAM_DISPLAY_TEST=/tmp/shots xvfb-run -s "-screen 0 1024x768x24"
//   build/debug/tests/test_installer --gtest_filter=WindowSetupDialogDisplay*
// and look at /tmp/shots/setup_dialog.png.  (The X libraries SDL unloads at
// its end leave a few allocations LeakSanitizer cannot name; add
// ASAN_OPTIONS=detect_leaks=0 for this run by hand.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "installer/PatchSetup.h"
#include "installer/SetupTexts.h"
#include "installer/WindowSetupUI.h"
#include "platform/gdi/Gdi.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/Window.h"
#include "tests/support/FontSetUps.h"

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

TEST(SetupDialogPictureTest, TextLineCaptionAndButtonAreDrawnInTheirPlaces) {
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
    EXPECT_GT(Ink(empty, Layout::kCaption, Layout::kCaptionFace), 100);  // the caption
    const Box& button = Layout::kButton;
    const Box label{button.x + 2, button.y + 2, button.w - 4, button.h - 4};
    EXPECT_GT(Ink(empty, label, At(empty, label.x, label.y)), 50);  // the Cancel label
}

TEST(SetupDialogPictureTest, LongTextIsClippedToItsLine) {
    const std::string longText(400, 'W');
    const std::vector<uint32_t> text = UI::PaintSetupDialog(longText, 0);
    const Box& line = Layout::kText;
    EXPECT_EQ(Ink(text, {line.x + line.w, line.y, Layout::kWidth - line.x - line.w, line.h}, Layout::kFace), 0);
}

// Every text the dialog shows fits whole in the place it is drawn in, with
// the real font, in the languages the installed fonts draw: the caption
// (drawn 8 pixels in), the progress lines (each patch file's among them) and
// the Cancel label.
TEST(SetupDialogPictureTest, EveryTextFitsItsPlace) {
    struct Case {
        std::string text;
        Box place;
        int indent;
    };
    std::vector<Case> cases = {{UI::ProgressCaption(), Layout::kCaption, 8},
                               {UI::CancelLabel(), Layout::kButton, 0},
                               {UI::PreparingText(), Layout::kText, 0}};
    for (const char* file : UI::kPatchFiles)
        cases.push_back({UI::CopyingText(std::string(UI::kSourceDirectory) + "\\" + file), Layout::kText, 0});
    const gdi::TextStyle font = UI::SetupDialogFont();
    for (const Case& c : cases) {
        SCOPED_TRACE(os::SjisToUtf8(c.text));
        const SIZE size = gdi::MeasureText(c.text, font);
        EXPECT_GT(size.cx, 0);
        EXPECT_LE(c.indent + size.cx, c.place.w);
        EXPECT_LE(size.cy, c.place.h);
    }
}

// Where a text's ink lies, relative to the top-left corner of its first
// cell: drawn with room all round, nothing of it is cut.
struct InkBox {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom past the last ink
};

InkBox InkOf(const std::string& sjis, const gdi::TextStyle& style) {
    const SIZE size = gdi::MeasureText(sjis, style);
    const int room = 2 * std::abs(style.height);
    const int width = static_cast<int>(size.cx) + 2 * room, height = static_cast<int>(size.cy) + 2 * room;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    gdi::DrawText(pixels.data(), width, height, width * 4, room, room, sjis, style);
    InkBox box{width, height, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if ((pixels[static_cast<size_t>(y * width + x)] >> 24) == 0) continue;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
        }
    return {box.left - room, box.top - room, box.right - room, box.bottom - room};
}

// Every text of the dialog keeps all of its ink inside the box that clips
// it, under the fonts this process has: the caption, the Cancel label and
// every line the copy shows (each patch file's among them).
TEST(SetupDialogInkTest, EveryTextKeepsItsInkInItsBox) {
    std::vector<std::string> lines = {UI::PreparingText()};
    for (const char* file : UI::kPatchFiles) lines.push_back(UI::CopyingText(std::string(UI::kSourceDirectory) + "\\" + file));
    for (const std::string& line : lines) {
        for (const UI::SetupDialogText& text : UI::SetupDialogTexts(line)) {
            SCOPED_TRACE(os::SjisToUtf8(text.sjis));
            const InkBox ink = InkOf(text.sjis, text.style);
            ASSERT_LT(ink.left, ink.right) << "no ink";
            EXPECT_GE(text.x + ink.left, 0);
            EXPECT_GE(text.y + ink.top, 0);
            EXPECT_LE(text.x + ink.right, text.box.w);
            EXPECT_LE(text.y + ink.bottom, text.box.h) << "ink cut at the bottom";
        }
    }
}

// The same with DejaVu alone and with DejaVu and the IPA faces.
TEST(SetupDialogInkTest, InEitherFontSetUp) {
    if (!gloam::testing::PassInEachFontSetUp("SetupDialogInkTest.EveryTextKeepsItsInkInItsBox"))
        GTEST_SKIP() << "DejaVu Sans or an IPA face is missing";
}

TEST(SetupDialogPictureTest, BarFillIsProportionalToThePosition) {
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

// ---- the dialog's window, headless ----------------------------------------------

class WindowSetupDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(window::Startup(window::Backend::kHeadless)); }
    void TearDown() override {
        ui_.DestroyProgress();
        window::SetMessageBoxPolicy(nullptr);
        window::Shutdown();
    }
    // The dialog's picture as the window layer keeps it.
    static std::vector<uint32_t> Shown(HWND dialog) {
        const window::Picture p = window::LastFrame(dialog);
        EXPECT_EQ(p.width, Layout::kWidth);
        EXPECT_EQ(p.height, Layout::kHeight);
        return p.pixels;
    }
    static std::vector<uint32_t> Expected(const std::string& text, uint32_t percent) {
        std::vector<uint32_t> pixels = UI::PaintSetupDialog(text, percent);
        for (uint32_t& p : pixels) p &= 0xFFFFFF;
        return pixels;
    }
    UI::CWindowSetupUI ui_;
};

TEST_F(WindowSetupDialogTest, ProgressIsACaptionlessWindowShowingItsPicture) {
    HWND dialog = ui_.CreateProgress();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_EQ(GetWindowLongA(dialog, GWL_STYLE) & WS_CAPTION, 0);
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, Layout::kWidth);
    EXPECT_EQ(client.bottom, Layout::kHeight);
    // Its own caption bar moves it.
    const RECT drag = window::DragArea(dialog);
    EXPECT_EQ(drag.left, Layout::kCaption.x);
    EXPECT_EQ(drag.top, Layout::kCaption.y);
    EXPECT_EQ(drag.right, Layout::kCaption.x + Layout::kCaption.w);
    EXPECT_EQ(drag.bottom, Layout::kCaption.y + Layout::kCaption.h);

    ui_.ShowProgress();
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(Shown(dialog), Expected("", 0));
    ui_.SetProgressText(SJIS("data\\script.pak をコピーしています"));
    ui_.SetProgressPos(50);
    EXPECT_EQ(Shown(dialog), Expected(SJIS("data\\script.pak をコピーしています"), 50));
    ui_.DestroyProgress();
    EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(WindowSetupDialogTest, CloseRequestsAreIgnored) {
    HWND dialog = ui_.CreateProgress();
    ASSERT_NE(dialog, nullptr);
    ui_.ShowProgress();
    window::events::Close(dialog);  // the window's close box
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    for (int i = 0; i < 3; ++i) ui_.Pump();
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowVisible(dialog));
}

TEST_F(WindowSetupDialogTest, MessageBoxesGoThroughTheWindowLayer) {
    HWND dialog = ui_.CreateProgress();
    std::vector<window::MessageBoxRequest> asked;
    window::SetMessageBoxPolicy([&](const window::MessageBoxRequest& r) {
        asked.push_back(r);
        return static_cast<int>(UI::IDRETRY);
    });
    EXPECT_EQ(ui_.MessageBox(dialog, SJIS("ファイルをコピーできません。"), SJIS("エラー"),
                             UI::MB_RETRYCANCEL | UI::MB_ICONERROR),
              UI::IDRETRY);
    EXPECT_EQ(ui_.MessageBox(nullptr, "text", "caption", UI::MB_OK), UI::IDRETRY);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].owner, dialog);
    EXPECT_EQ(asked[0].text, SJIS("ファイルをコピーできません。"));
    EXPECT_EQ(asked[0].caption, SJIS("エラー"));
    EXPECT_EQ(asked[0].type, UI::MB_RETRYCANCEL | UI::MB_ICONERROR);
    EXPECT_EQ(asked[1].owner, nullptr);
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
    const bool header = std::fscanf(f, "P6 %d %d %d", &shot->width, &shot->height, &maxValue) == 3 && maxValue == 255 &&
                        std::fgetc(f) != EOF;
    std::vector<unsigned char> rgb(static_cast<size_t>(shot->width * shot->height * 3));
    const bool body = header && std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
    std::fclose(f);
    for (size_t i = 0; body && i < rgb.size(); i += 3)
        shot->pixels.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
    return body;
}

TEST(WindowSetupDialogDisplayTest, DialogShowsHalfABarAndIgnoresCloseRequests) {
    const char* folder = std::getenv("GLOAM_DISPLAY_TEST");
    if (!folder || !*folder) GTEST_SKIP() << "no display test folder";
    std::unique_ptr<UI::CWindowSetupUI> ui = UI::CWindowSetupUI::Create();
    ASSERT_TRUE(ui);
    HWND dialog = ui->CreateProgress();
    ASSERT_NE(dialog, nullptr);
    ui->SetProgressText(UI::PreparingText());
    ui->ShowProgress();
    ui->SetProgressText(UI::CopyingText(std::string(UI::kSourceDirectory) + "\\" + UI::kPatchFiles[0]));
    ui->SetProgressPos(50);
    window::events::Close(dialog);
    for (int i = 0; i < 30; ++i) ui->Pump();  // lets the display catch up; not a timing test
    ASSERT_TRUE(IsWindow(dialog));
    RECT placed{};
    GetWindowRect(dialog, &placed);
    const int wx = placed.left, wy = placed.top;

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
    window::Shutdown();
}

}  // namespace
}  // namespace installer_test
