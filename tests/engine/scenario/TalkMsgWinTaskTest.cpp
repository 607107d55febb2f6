// The message window: its opening and closing by the show types, frame by
// frame; the button plate and its slide; the three button groups and the
// button mode; the window brightness; hover effects and their switch; the
// pointer's hit test.  Pictures are compared with the same images drawn
// plainly where the window should have put them.
#include "engine/scenario/TalkMsgWinTask.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MessageLayerFixture.h"
#include "engine/graphics/TextureMulti.h"

namespace {

using DuruZudo::CMotionTextureBase;
using DuruZudo::CTalkMsgWinTask;
using DuruZudo::MsgButtonRecord;
using FloatRect = TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti;

constexpr int kSteps = CTalkMsgWinTask::kAnimationFrames;

// The engine's counters at step s of a 15-step run: linear; quadratic, slow
// first; quadratic run backwards, fast first.  Between the ends a double
// coefficient times an integer square, truncated toward zero.
int Linear(int from, int to, int s) { return from + (to - from) * s / kSteps; }
int Quadratic(int from, int to, int s) {
    if (s == 0 || s == kSteps) return s == 0 ? from : to;
    return static_cast<int>(from + (static_cast<double>(to) - from) / (kSteps * kSteps) * (s * s));
}
int QuadraticBack(int from, int to, int s) {
    if (s == 0 || s == kSteps) return s == 0 ? from : to;
    const int rest = kSteps - s;
    return static_cast<int>(to + (static_cast<double>(from) - to) / (kSteps * kSteps) * (rest * rest));
}

// Draws images plainly, the reference the window's pictures are held to.
class Painter {
public:
    // The whole image, or `cell` of it, at (x, y) with colour alpha `alpha`.
    void Paint(const std::string& file, int x, int y, int alpha, const RECT* cell = nullptr) {
        CTextureMulti& image = Image(file);
        const SIZE size = image.GetSize();
        const RECT src = cell != nullptr ? *cell : RECT{0, 0, size.cx, size.cy};
        const auto w = static_cast<float>(src.right - src.left), h = static_cast<float>(src.bottom - src.top);
        const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
        image.Draw(FloatRect{fx, fy, fx + w, fy + h},
                   FloatRect{static_cast<float>(src.left), static_cast<float>(src.top), static_cast<float>(src.right),
                             static_cast<float>(src.bottom)},
                   (static_cast<D3DCOLOR>(alpha) << 24) | 0xffffffu);
    }

private:
    CTextureMulti& Image(const std::string& file) {
        auto& image = m_Images[file];
        if (image == nullptr) {
            image = std::make_unique<CTextureMulti>();
            image->Load(file, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
        }
        return *image;
    }
    std::map<std::string, std::unique_ptr<CTextureMulti>> m_Images;
};

class TalkMsgWinTaskTest : public msgtest::MessageLayerTest {
protected:
    // The sheet's cells are 16 x 8; column 1 is red 40 (normal), 80 (over),
    // 120 (down), 160 (down and over), 200 (locked).
    static constexpr int kCellW = 16, kCellH = 8;
    static constexpr int kFrameX = 0, kFrameY = 400, kFrameH = 200;
    static constexpr int kPlateX = 0, kPlateY = 560, kPlateW = 400, kPlateH = 40;
    static constexpr int kBottomX = 100, kBottomY = 590;

    void SetUp() override {
        MessageLayerTest::SetUp();
        subFile = PutBmp("sub", msgtest::Flat(100, 20, 200, 0, 200));
        config = MakeConfig();
        win = std::make_unique<CTalkMsgWinTask>(config.get());
        win->SetFrame(frameFile, kFrameX, kFrameY);
        win->SetPlate(true, plateFile, kPlateX, kPlateY, kBottomX, kBottomY);
        win->SetShowTypes(0, 0);
    }
    void TearDown() override {
        win.reset();
        config.reset();
        MessageLayerTest::TearDown();
    }

    // A record on the sheet, column `column` for all five cells.
    MsgButtonRecord Button(int number, int type, int x, int y, int column = 1) const {
        MsgButtonRecord r;
        r.number = number;
        r.image = sheetFile;
        r.type = type;
        r.pos = POINT{x, y};
        r.cols = 2;
        r.rows = 5;
        for (int row = 0; row < 5; ++row) r.cells[row] = POINT{column, row};
        return r;
    }
    // The same with a hover part: the first 16 x 16 cell of the hover strip.
    MsgButtonRecord Hovered(MsgButtonRecord r, int x, int y, int kind) const {
        r.hasHover = true;
        r.hoverImage = hoverFile;
        r.hoverPos = POINT{x, y};
        r.hoverCols = 4;
        r.hoverRows = 1;
        r.hoverCell = POINT{0, 0};
        r.hoverKind = kind;
        return r;
    }
    void Make(const MsgButtonRecord& record) { win->CreateButton(record); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) win->Update();
    }
    // Frames as the scene runs them: the pointer, then the update.
    void PointerFrames(int x, int y, int n) {
        for (int i = 0; i < n; ++i) {
            win->HitTest(x, y, false);
            win->Update();
        }
    }
    // The window shown and still, the plate shown at once (show type 0 or
    // the pointer kept inside its area).
    void ShowAll() {
        win->OpenNow();
        win->ShowPlateNow();
    }
    template <class F>
    std::vector<uint32_t> Picture(F draw) {
        Render(0xff000000, draw);
        return capture.pixels;
    }
    std::vector<uint32_t> WindowPicture() {
        return Picture([&] {
            win->Draw();
            win->DrawPlate();
        });
    }
    // Cell (1, row) of the sheet at (x, y).
    void PaintCell(int row, int x, int y, int alpha) {
        const RECT cell{kCellW, kCellH * row, 2 * kCellW, kCellH * (row + 1)};
        painter.Paint(sheetFile, x, y, alpha, &cell);
    }
    uint32_t At(int x, int y) const { return capture.At(x, y); }

    std::string subFile;
    std::unique_ptr<DuruZudo::CConfigData> config;
    std::unique_ptr<CTalkMsgWinTask> win;
    Painter painter;
};

// Window show types 0, 1 and 2: opening and closing, frame by frame.
TEST_F(TalkMsgWinTaskTest, WindowOpensAndClosesByShowType) {
    const struct {
        int type;
        bool slides, fades;
    } cases[] = {{0, false, false}, {1, false, true}, {2, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // One leg: started, then frame by frame; without an effect it ends at once.
        auto leg = [&](void (CTalkMsgWinTask::*start)(), int moving, int end, auto alphaAt, auto yAt) {
            (win.get()->*start)();
            for (int s = c.fades ? 0 : kSteps; s <= kSteps; ++s, win->Update()) {
                SCOPED_TRACE(s);
                EXPECT_EQ(win->GetState(), s < kSteps ? moving : end);
                EXPECT_EQ(win->GetAlpha(), alphaAt(s));
                EXPECT_EQ(win->GetOffset().y, c.slides ? yAt(s) : 0);
                EXPECT_EQ(win->GetOffset().x, 0);
            }
        };
        win->SetShowTypes(c.type, 0);
        win->CloseNow();
        leg(&CTalkMsgWinTask::Open, CTalkMsgWinTask::kOpening, CTalkMsgWinTask::kShown,
            [](int s) { return Linear(0, 255, s); }, [](int s) { return QuadraticBack(kFrameH, 0, s); });
        // Closing ends closed at once, its offsets back to 0.
        leg(&CTalkMsgWinTask::Close, CTalkMsgWinTask::kClosing, CTalkMsgWinTask::kHidden,
            [](int s) { return Linear(255, 0, s); }, [](int s) { return s < kSteps ? Quadratic(0, kFrameH, s) : 0; });
    }
}

// Closing while opening runs from where the window is; opening while
// closing starts again from closed.
TEST_F(TalkMsgWinTaskTest, TurningBackMidway) {
    win->SetShowTypes(2, 0);
    win->Open();
    Frames(5);
    const int y = QuadraticBack(kFrameH, 0, 5), alpha = Linear(0, 255, 5);
    ASSERT_EQ(win->GetOffset().y, y);
    ASSERT_EQ(win->GetAlpha(), alpha);
    win->Close();
    for (int s = 0; s < kSteps; ++s, win->Update()) {
        SCOPED_TRACE(s);
        EXPECT_EQ(win->GetState(), CTalkMsgWinTask::kClosing);
        EXPECT_EQ(win->GetOffset().y, Quadratic(y, kFrameH, s));
        EXPECT_EQ(win->GetAlpha(), Linear(alpha, 0, s));
    }
    EXPECT_EQ(win->GetState(), CTalkMsgWinTask::kHidden);
    win->OpenNow();
    win->Close();
    Frames(5);
    win->Open();
    EXPECT_EQ(win->GetState(), CTalkMsgWinTask::kOpening);
    EXPECT_EQ(win->GetOffset().y, kFrameH);
    EXPECT_EQ(win->GetAlpha(), 0);
}

// Show types outside the configuration's range: the window and the plate
// come up, or go, one frame later, never stuck in between.
TEST_F(TalkMsgWinTaskTest, UnknownShowTypesEndAfterAFrame) {
    win->SetShowTypes(5, 7);
    win->Open();
    EXPECT_EQ(win->GetState(), CTalkMsgWinTask::kOpening);
    Frames(1);
    EXPECT_EQ(win->GetState(), CTalkMsgWinTask::kShown);
    EXPECT_EQ(win->GetAlpha(), 255);
    win->ShowPlate();
    EXPECT_EQ(win->GetPlateState(), CTalkMsgWinTask::kOpening);
    Frames(1);
    EXPECT_EQ(win->GetPlateState(), CTalkMsgWinTask::kShown);
    win->Close();
    EXPECT_EQ(win->GetState(), CTalkMsgWinTask::kClosing);
    EXPECT_EQ(win->GetPlateState(), CTalkMsgWinTask::kClosing);
    Frames(1);
    EXPECT_EQ(win->GetState(), CTalkMsgWinTask::kHidden);
    EXPECT_EQ(win->GetPlateState(), CTalkMsgWinTask::kHidden);
}

// The slide of a 200-pixel frame runs fast first: 26 pixels in the first
// frame, the last pixel gone a frame before the end.
TEST_F(TalkMsgWinTaskTest, ShowType2SlideValues) {
    win->SetShowTypes(2, 0);
    win->Open();
    std::vector<int> ys;
    for (int s = 0; s <= kSteps; ++s, win->Update()) ys.push_back(win->GetOffset().y);
    const std::vector<int> expected = {200, 174, 150, 128, 107, 88, 72, 56, 43, 32, 22, 14, 8, 3, 0, 0};
    EXPECT_EQ(ys, expected);
}

// Opening with show type 2 draws the frame, the second image and the inner
// buttons moving up from 200 pixels below and fading in: the frame and the
// second image at the window brightness (100 here), the buttons at the
// window's alpha.
TEST_F(TalkMsgWinTaskTest, ShowType2DrawsTheWindowSlidingIn) {
    win->SetShowTypes(2, 0);
    win->SetSubImage(subFile, 40, 410);
    Make(Button(20, 1, 600, 420));
    win->Open();
    for (int s = 0; s <= kSteps; ++s) {
        SCOPED_TRACE(s);
        const int y = QuadraticBack(kFrameH, 0, s), alpha = Linear(0, 255, s);
        const std::vector<uint32_t> drawn = Picture([&] { win->Draw(); });
        const std::vector<uint32_t> expected = Picture([&] {
            painter.Paint(frameFile, kFrameX, kFrameY + y, alpha);
            painter.Paint(subFile, 40, 410 + y, alpha);
            PaintCell(0, 600, 420 + y, alpha);
        });
        EXPECT_TRUE(drawn == expected);
        win->Update();
    }
    EXPECT_EQ(win->GetState(), CTalkMsgWinTask::kShown);
}

TEST_F(TalkMsgWinTaskTest, HiddenWindowDrawsNothing) {
    Make(Button(20, 1, 600, 420));
    const std::vector<uint32_t> blank = Picture([] {});
    EXPECT_TRUE(WindowPicture() == blank);
    win->OpenNow();
    EXPECT_FALSE(WindowPicture() == blank);
    win->CloseNow();
    EXPECT_TRUE(WindowPicture() == blank);
}

// Plate show types 0..3: showing and hiding, frame by frame.  The plate is
// 40 pixels high; its bottom position lies 100 right and 30 down.
TEST_F(TalkMsgWinTaskTest, PlateShowsAndHidesByShowType) {
    const int bx = kBottomX - kPlateX, by = kBottomY - kPlateY;
    struct Look {
        int x, y, alpha;
    };
    const struct {
        int type;
        Look (*show)(int s);
        Look (*hide)(int s);
        Look hidden;
    } cases[] = {
        {0, nullptr, nullptr, {0, 0, 0}},
        {1, [](int s) { return Look{0, 0, Linear(0, 255, s)}; }, [](int s) { return Look{0, 0, Linear(255, 0, s)}; },
         {0, 0, 0}},
        {2, [](int s) { return Look{0, QuadraticBack(kPlateH, 0, s), Linear(0, 255, s)}; },
         [](int s) { return Look{0, Quadratic(0, kPlateH, s), Linear(255, 0, s)}; },
         {0, 0, 0}},
        {3,
         [](int s) {
             return Look{QuadraticBack(kBottomX - kPlateX, 0, s), QuadraticBack(kBottomY - kPlateY, 0, s), 255};
         },
         [](int s) { return Look{Quadratic(0, kBottomX - kPlateX, s), Quadratic(0, kBottomY - kPlateY, s), 255}; },
         {bx, by, 255}},
    };
    auto expectLook = [&](const Look& look) {
        EXPECT_EQ(win->GetPlateOffset().x, look.x);
        EXPECT_EQ(win->GetPlateOffset().y, look.y);
        EXPECT_EQ(win->GetPlateAlpha(), look.alpha);
    };
    // One leg: started, then frame by frame; without an effect it ends at once.
    auto leg = [&](void (CTalkMsgWinTask::*start)(), Look (*during)(int), int moving, int end, const Look& last) {
        (win.get()->*start)();
        for (int s = 0; during != nullptr && s < kSteps; ++s, win->Update()) {
            SCOPED_TRACE(s);
            EXPECT_EQ(win->GetPlateState(), moving);
            expectLook(during(s));
        }
        if (during != nullptr) win->Update();
        EXPECT_EQ(win->GetPlateState(), end);
        expectLook(last);
    };
    win->OpenNow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        win->SetShowTypes(0, c.type);
        EXPECT_EQ(win->GetPlateState(), CTalkMsgWinTask::kHidden);
        expectLook(c.hidden);
        leg(&CTalkMsgWinTask::ShowPlate, c.show, CTalkMsgWinTask::kOpening, CTalkMsgWinTask::kShown, Look{0, 0, 255});
        leg(&CTalkMsgWinTask::HidePlate, c.hide, CTalkMsgWinTask::kClosing, CTalkMsgWinTask::kHidden, c.hidden);
    }
}

// A plate without an image (disabled) slides 30 pixels with show type 2.
TEST_F(TalkMsgWinTaskTest, PlateWithoutImageSlidesThirty) {
    win->SetPlate(false, plateFile, kPlateX, kPlateY, kBottomX, kBottomY);
    win->SetShowTypes(0, 2);
    win->OpenNow();
    win->ShowPlate();
    EXPECT_EQ(win->GetPlateOffset().y, CTalkMsgWinTask::kPlainPlateSlide);
    Frames(1);
    EXPECT_EQ(win->GetPlateOffset().y, QuadraticBack(30, 0, 1));
    // Nothing of a disabled plate is drawn, its buttons are.
    Make(Button(0, 1, 10, 570));
    win->ShowPlateNow();
    const std::vector<uint32_t> drawn = Picture([&] { win->DrawPlate(); });
    EXPECT_TRUE(drawn == Picture([&] { PaintCell(0, 10, 570, 255); }));
}

// Plate show type 3: while hidden the plate waits, drawn whole, at its
// bottom position; its area is there too.  The pointer entering it slides
// the plate to its place.
TEST_F(TalkMsgWinTaskTest, PlateType3WaitsAtItsBottomAndSlidesIn) {
    win->SetShowTypes(0, 3);
    Make(Button(0, 1, 10, 562));
    win->OpenNow();
    const int bx = kBottomX - kPlateX, by = kBottomY - kPlateY;
    auto expected = [&](int x, int y) {
        return Picture([&] {
            painter.Paint(plateFile, kPlateX + x, kPlateY + y, 255);
            PaintCell(0, 10 + x, 562 + y, 255);
        });
    };
    EXPECT_TRUE(Picture([&] { win->DrawPlate(); }) == expected(bx, by));
    // Inside the plate's own place but left of its bottom position: outside.
    EXPECT_FALSE(win->HitTest(50, 595, false));
    EXPECT_EQ(win->GetPlateState(), CTalkMsgWinTask::kHidden);
    win->HitTest(150, 595, false);
    EXPECT_EQ(win->GetPlateState(), CTalkMsgWinTask::kOpening);
    for (int s = 0; s <= kSteps; ++s, win->Update()) {
        SCOPED_TRACE(s);
        const int x = QuadraticBack(bx, 0, s), y = QuadraticBack(by, 0, s);
        EXPECT_TRUE(Picture([&] { win->DrawPlate(); }) == expected(x, y));
    }
    EXPECT_EQ(win->GetPlateState(), CTalkMsgWinTask::kShown);
}

// The plate and its buttons move with the window and take its alpha: with
// window show type 2 and plate show type 3, the waiting plate rises with the
// frame and fades in with it.
TEST_F(TalkMsgWinTaskTest, PlateFollowsTheWindowOffsetAndAlpha) {
    win->SetShowTypes(2, 3);
    Make(Button(0, 1, 10, 562));
    win->Open();
    const int bx = kBottomX - kPlateX, by = kBottomY - kPlateY;
    int step = 0;
    for (int s : {0, 1, 7, 14, 15}) {
        SCOPED_TRACE(s);
        for (; step < s; ++step) win->Update();
        const int y = QuadraticBack(kFrameH, 0, s), alpha = 255 * Linear(0, 255, s) / 255;
        const std::vector<uint32_t> drawn = Picture([&] { win->DrawPlate(); });
        const std::vector<uint32_t> expected = Picture([&] {
            painter.Paint(plateFile, kPlateX + bx, kPlateY + by + y, alpha);
            PaintCell(0, 10 + bx, 562 + by + y, alpha);
        });
        EXPECT_TRUE(drawn == expected);
    }
}

// Plate alpha x window alpha / 255: a plate half faded in on a window half
// faded out.
TEST_F(TalkMsgWinTaskTest, PlateAlphaIsScaledByTheWindowAlpha) {
    win->SetShowTypes(1, 1);
    ShowAll();
    win->Close();
    Frames(7);
    ASSERT_EQ(win->GetAlpha(), Linear(255, 0, 7));
    ASSERT_EQ(win->GetPlateAlpha(), Linear(255, 0, 7));
    const int alpha = Linear(255, 0, 7) * Linear(255, 0, 7) / 255;
    const std::vector<uint32_t> drawn = Picture([&] { win->DrawPlate(); });
    EXPECT_TRUE(drawn == Picture([&] { painter.Paint(plateFile, kPlateX, kPlateY, alpha); }));
}

// Closing the window hides the plate with it: with its effect when the window
// closes with one, at once when it closes at once.
TEST_F(TalkMsgWinTaskTest, ClosingTheWindowHidesThePlate) {
    const struct {
        int windowType;
        int plateStateAfterClose;
    } cases[] = {{0, CTalkMsgWinTask::kHidden}, {1, CTalkMsgWinTask::kClosing}, {2, CTalkMsgWinTask::kClosing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowType);
        win->SetShowTypes(c.windowType, 1);
        ShowAll();
        win->Close();
        EXPECT_EQ(win->GetPlateState(), c.plateStateAfterClose);
        Frames(kSteps);
        EXPECT_EQ(win->GetState(), CTalkMsgWinTask::kHidden);
        EXPECT_EQ(win->GetPlateState(), CTalkMsgWinTask::kHidden);
    }
}

// Button mode 1: buttons 0..19 neither draw nor react, 40..59 do; mode 0 the
// other way round.  The inner buttons draw and react in both.
TEST_F(TalkMsgWinTaskTest, ButtonModeChoosesThePlateGroup) {
    Make(Button(0, 1, 10, 570));
    Make(Button(40, 1, 60, 570));
    Make(Button(20, 1, 600, 420));
    const POINT places[] = {{10, 570}, {60, 570}, {600, 420}};
    const int numbers[] = {0, 40, 20};
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        win->SetButtonMode(mode);
        win->HitTest(300, 100, false);
        ShowAll();
        WindowPicture();
        const bool active[] = {mode == 0, mode == 1, true};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(numbers[i]);
            // Normal cell, red 40, or the plate (green) or the frame (blue).
            const uint32_t behind = i < 2 ? 0x00c800u : 0x0000c8u;
            EXPECT_EQ(At(places[i].x + 2, places[i].y + 2), active[i] ? 0x280000u : behind);
        }
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(numbers[i]);
            const bool hit = win->HitTest(places[i].x + 2, places[i].y + 2, true);
            EXPECT_TRUE(hit);  // inside the plate area or an inner button
            EXPECT_EQ(win->IsButtonPressed(numbers[i]), active[i]);
            EXPECT_EQ(win->IsButtonDown(numbers[i]), active[i]);
            win->SetButtonUp(numbers[i]);
        }
    }
}

// Window brightness 50 draws the frame and the second image at half the
// window's alpha; the inner buttons keep the window's alpha.
TEST_F(TalkMsgWinTaskTest, BrightnessDimsTheFrameNotTheButtons) {
    config->SetWindowBright(50);
    win->SetSubImage(subFile, 40, 410);
    Make(Button(20, 1, 600, 420));
    win->SetShowTypes(1, 0);
    for (int s : {15, 6}) {
        SCOPED_TRACE(s);
        win->CloseNow();
        win->Open();
        Frames(s);
        const int alpha = Linear(0, 255, s);
        const std::vector<uint32_t> drawn = Picture([&] { win->Draw(); });
        const std::vector<uint32_t> expected = Picture([&] {
            painter.Paint(frameFile, kFrameX, kFrameY, 50 * alpha / 100);
            painter.Paint(subFile, 40, 410, 50 * alpha / 100);
            PaintCell(0, 600, 420, alpha);
        });
        EXPECT_TRUE(drawn == expected);
    }
    // Full alpha: the frame's blue at half.
    win->OpenNow();
    Picture([&] { win->Draw(); });
    const uint32_t frame = At(300, 500);
    EXPECT_GE(frame & 0xff, 99u);
    EXPECT_LE(frame & 0xff, 101u);
    EXPECT_EQ(At(602, 422), 0x280000u);
}

// Hover effects run whatever A[13] says; they are drawn only while it is on.
TEST_F(TalkMsgWinTaskTest, HoverEffectsAreDrawnOnlyWithA13On) {
    Make(Hovered(Button(0, 1, 10, 570), 200, 500, 1));
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        config->SetTutorial(on);
        win->CloseNow();
        ShowAll();
        EXPECT_TRUE(win->HitTest(12, 572, false));
        CMotionTextureBase* hover = win->GetHover(0);
        ASSERT_NE(hover, nullptr);
        EXPECT_TRUE(hover->IsShowing());
        // The pointer stays; the button's growth ends on the way.
        PointerFrames(12, 572, kSteps);
        EXPECT_TRUE(hover->IsShow());
        EXPECT_FALSE(hover->IsMotion());
        const std::vector<uint32_t> drawn = Picture([&] { win->DrawPlate(); });
        const std::vector<uint32_t> expected = Picture([&] {
            painter.Paint(plateFile, kPlateX, kPlateY, 255);
            PaintCell(1, 10, 570, 255);  // the pointer is over it
            const RECT cell{0, 0, 16, 16};
            if (on) painter.Paint(hoverFile, 200, 500, 255, &cell);
        });
        EXPECT_TRUE(drawn == expected);
        win->HitTest(300, 100, false);
    }
}

// The pointer and the hidden window: no button takes it, the plate does not
// show, and the window does not claim it.
TEST_F(TalkMsgWinTaskTest, HiddenWindowTakesNoPointer) {
    Make(Button(0, 1, 10, 570));
    Make(Button(20, 1, 600, 420));
    win->CloseNow();
    for (POINT p : {POINT{602, 422}, POINT{12, 572}, POINT{200, 580}}) {
        SCOPED_TRACE(p.x);
        EXPECT_FALSE(win->HitTest(p.x, p.y, true));
        EXPECT_EQ(win->GetPlateState(), CTalkMsgWinTask::kHidden);
        EXPECT_FALSE(win->IsButtonDown(0));
        EXPECT_FALSE(win->IsButtonDown(20));
        EXPECT_FALSE(win->IsButtonHover(20));
    }
}

// The hit test of a shown window, one pointer after another.
TEST_F(TalkMsgWinTaskTest, HitTestOfAShownWindow) {
    win->SetShowTypes(0, 1);
    Make(Button(0, 1, 10, 570));
    Make(Button(20, 1, 600, 420));
    // An inner button lying in the plate's area.
    Make(Button(21, 1, 300, 570));
    Make(Button(22, 0, 640, 420));
    win->OpenNow();
    const struct {
        const char* name;
        int frames;  // updates before the pointer comes
        int x, y;
        bool click;
        bool result;
        int plateState;
        int pressed;  // the button pressed, -1 none
    } steps[] = {
        {"nowhere", 0, 300, 100, false, false, CTalkMsgWinTask::kHidden, -1},
        {"inner button", 0, 602, 422, false, true, CTalkMsgWinTask::kHidden, -1},
        {"inner button's right edge is outside", 0, 600 + kCellW, 422, false, false, CTalkMsgWinTask::kHidden, -1},
        {"click on the inner button", 0, 602, 422, true, true, CTalkMsgWinTask::kHidden, 20},
        {"plate area: the plate starts showing", 0, 200, 580, false, false, CTalkMsgWinTask::kOpening, -1},
        // Not taken, yet inside a button of the active group.
        {"plate button while the plate fades in", 0, 12, 572, true, true, CTalkMsgWinTask::kOpening, -1},
        {"plate area, the plate shown", kSteps, 200, 580, false, true, CTalkMsgWinTask::kShown, -1},
        {"plate button", 0, 12, 572, true, true, CTalkMsgWinTask::kShown, 0},
        {"inner button in the shown plate's area", 0, 302, 572, true, true, CTalkMsgWinTask::kShown, -1},
        {"the plate's bottom row", 0, 399, 599, false, true, CTalkMsgWinTask::kShown, -1},
        {"right of the plate image: the plate hides", 0, 400, 580, false, false, CTalkMsgWinTask::kClosing, -1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        Frames(s.frames);
        EXPECT_EQ(win->HitTest(s.x, s.y, s.click), s.result);
        EXPECT_EQ(win->GetPlateState(), s.plateState);
        for (int n : {0, 20, 21, 22}) EXPECT_EQ(win->IsButtonPressed(n), n == s.pressed) << n;
    }
    // A button that is down and does not react still counts as the window's
    // (an ordinary button stays down); a locked one does not.
    win->SetButtonDown(22);
    EXPECT_TRUE(win->HitTest(642, 422, true));
    EXPECT_FALSE(win->IsButtonReleased(22));
    win->SetButtonLock(20);
    EXPECT_FALSE(win->HitTest(602, 422, true));
    EXPECT_FALSE(win->IsButtonPressed(20));
}

// A plate without an image reaches the screen's right edge.
TEST_F(TalkMsgWinTaskTest, PlainPlateAreaReachesTheScreensEdge) {
    win->SetPlate(false, "", kPlateX, kPlateY, kBottomX, kBottomY);
    win->OpenNow();
    EXPECT_TRUE(win->HitTest(799, 599, false));
    EXPECT_EQ(win->GetPlateState(), CTalkMsgWinTask::kShown);
    EXPECT_FALSE(win->HitTest(799, kPlateY - 1, false));
    EXPECT_EQ(win->GetPlateState(), CTalkMsgWinTask::kHidden);
}

// While the window moves the plate keeps its state whatever the pointer does.
TEST_F(TalkMsgWinTaskTest, MovingWindowLeavesThePlateAlone) {
    win->SetShowTypes(1, 1);
    win->Open();
    win->HitTest(200, 580, false);
    EXPECT_EQ(win->GetPlateState(), CTalkMsgWinTask::kHidden);
    Frames(kSteps);
    win->HitTest(200, 580, false);
    EXPECT_EQ(win->GetPlateState(), CTalkMsgWinTask::kOpening);
    Frames(kSteps);
    EXPECT_EQ(win->GetPlateState(), CTalkMsgWinTask::kShown);
    win->Close();
    EXPECT_EQ(win->GetPlateState(), CTalkMsgWinTask::kClosing);
    win->HitTest(200, 580, false);
    EXPECT_EQ(win->GetPlateState(), CTalkMsgWinTask::kClosing);
    Frames(kSteps);
    EXPECT_EQ(win->GetPlateState(), CTalkMsgWinTask::kHidden);
    win->HitTest(200, 580, false);
    EXPECT_EQ(win->GetPlateState(), CTalkMsgWinTask::kHidden);
}

// Which group takes the pointer in which state: one button at a time, a click
// in its rectangle.
TEST_F(TalkMsgWinTaskTest, ButtonsByGroup) {
    enum Plate { kPlateHidden, kPlateMoving, kPlateStill };
    const struct {
        int number;
        int mode;
        int windowState;
        Plate plate;
        bool takes;
    } cases[] = {
        {0, 0, CTalkMsgWinTask::kShown, kPlateStill, true},
        {0, 1, CTalkMsgWinTask::kShown, kPlateStill, false},
        {0, 0, CTalkMsgWinTask::kShown, kPlateMoving, false},
        {19, 0, CTalkMsgWinTask::kShown, kPlateStill, true},
        {40, 1, CTalkMsgWinTask::kShown, kPlateStill, true},
        {40, 0, CTalkMsgWinTask::kShown, kPlateStill, false},
        {59, 1, CTalkMsgWinTask::kShown, kPlateStill, true},
        {59, 1, CTalkMsgWinTask::kShown, kPlateMoving, false},
        {20, 0, CTalkMsgWinTask::kShown, kPlateHidden, true},
        {39, 1, CTalkMsgWinTask::kShown, kPlateHidden, true},
        {20, 0, CTalkMsgWinTask::kOpening, kPlateHidden, false},
        {20, 0, CTalkMsgWinTask::kClosing, kPlateHidden, false},
        {20, 0, CTalkMsgWinTask::kHidden, kPlateHidden, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.number << " mode " << c.mode << " window "
                                        << c.windowState << " plate " << c.plate);
        const bool onPlate = c.number < 20 || c.number >= 40;
        const POINT at = onPlate ? POINT{10, 570} : POINT{600, 420};
        Make(Button(c.number, 1, at.x, at.y));
        win->SetButtonMode(c.mode);
        win->SetShowTypes(c.windowState == CTalkMsgWinTask::kShown ? 0 : 1, c.plate == kPlateMoving ? 1 : 0);
        win->CloseNow();
        if (c.windowState == CTalkMsgWinTask::kOpening) win->Open();
        if (c.windowState == CTalkMsgWinTask::kClosing) win->OpenNow(), win->Close();
        if (c.windowState == CTalkMsgWinTask::kShown) win->OpenNow();
        ASSERT_EQ(win->GetState(), c.windowState);
        // The pointer first, then the click.
        win->HitTest(at.x + 2, at.y + 2, false);
        const int plateState = win->GetPlateState();
        EXPECT_EQ(plateState == CTalkMsgWinTask::kShown, c.plate == kPlateStill);
        EXPECT_EQ(plateState == CTalkMsgWinTask::kOpening, c.plate == kPlateMoving);
        win->HitTest(at.x + 2, at.y + 2, true);
        EXPECT_EQ(win->IsButtonPressed(c.number), c.takes);
        EXPECT_EQ(win->IsButtonDown(c.number), c.takes);
        win->GetButton(c.number)->Release();
    }
}

// Button types: 0 stays down until the program sets it up, 1 comes up after
// 7 frames, 2 is released by a second click.
TEST_F(TalkMsgWinTaskTest, ButtonTypes) {
    Make(Button(20, MsgButtonRecord::kOrdinary, 600, 420));
    Make(Button(21, MsgButtonRecord::kPush, 640, 420));
    Make(Button(22, MsgButtonRecord::kToggle, 680, 420));
    win->OpenNow();
    const int xs[] = {602, 642, 682};
    for (int i = 0; i < 3; ++i) {
        win->HitTest(xs[i], 422, true);
        EXPECT_TRUE(win->IsButtonPressed(20 + i)) << i;
    }
    Frames(CTalkMsgWinTask::kAutoReleaseFrames - 1);
    EXPECT_TRUE(win->IsButtonDown(21));
    Frames(1);
    EXPECT_FALSE(win->IsButtonDown(21));
    EXPECT_TRUE(win->IsButtonReleased(21));
    for (int i : {0, 2}) {
        win->HitTest(xs[i], 422, true);
        EXPECT_EQ(win->IsButtonReleased(20 + i), i == 2) << i;
        EXPECT_EQ(win->IsButtonDown(20 + i), i == 0) << i;
    }
    win->SetButtonUp(20);
    EXPECT_FALSE(win->IsButtonDown(20));
    Frames(20);
    EXPECT_FALSE(win->IsButtonDown(20));
    win->SetButtonDown(20);
    Frames(20);
    EXPECT_TRUE(win->IsButtonDown(20));
}

// Overlapping buttons: the earlier one takes the pointer when it would
// react to it (up, or a push button, or a toggle); a deaf down button or a
// locked one lets the later one have it.
TEST_F(TalkMsgWinTaskTest, EarlierButtonTakesThePointer) {
    enum Before { kUp, kDown, kLocked };
    const struct {
        const char* name;
        int firstType;
        Before before;
        bool secondGetsIt;
    } cases[] = {
        {"push, up", MsgButtonRecord::kPush, kUp, false},
        {"toggle, up", MsgButtonRecord::kToggle, kUp, false},
        {"toggle, down", MsgButtonRecord::kToggle, kDown, false},
        {"ordinary, down", MsgButtonRecord::kOrdinary, kDown, true},
        {"push, locked", MsgButtonRecord::kPush, kLocked, true},
    };
    win->OpenNow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make(Button(20, c.firstType, 600, 420));
        Make(Button(21, MsgButtonRecord::kPush, 600, 420));
        if (c.before == kDown) win->SetButtonDown(20);
        if (c.before == kLocked) win->SetButtonLock(20);
        EXPECT_TRUE(win->HitTest(602, 422, true));
        EXPECT_EQ(win->IsButtonPressed(21), c.secondGetsIt);
        EXPECT_EQ(win->IsButtonPressed(20) || win->IsButtonReleased(20), c.before != kLocked && !c.secondGetsIt);
    }
}

// The hover of the button under the pointer shows and the others hide;
// buttons with the same hover image at the same place share one motion.
TEST_F(TalkMsgWinTaskTest, HoverFollowsThePointer) {
    Make(Hovered(Button(20, 1, 600, 420), 200, 300, 0));
    Make(Hovered(Button(21, 1, 640, 420), 200, 300, 0));  // shares 20's
    Make(Hovered(Button(22, 1, 680, 420), 260, 300, 0));
    Make(Hovered(Button(23, 1, 720, 420), 300, 300, 9));  // no motion of that kind
    win->OpenNow();
    CMotionTextureBase* first = win->GetHover(20);
    CMotionTextureBase* third = win->GetHover(22);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(win->GetHover(21), first);
    EXPECT_NE(third, first);
    EXPECT_EQ(win->GetHover(23), nullptr);
    const struct {
        int x;
        bool first, third;
        int entered;
    } steps[] = {
        {602, true, false, 20}, {604, true, false, -1}, {682, false, true, 22}, {642, true, false, 21},
        {722, false, false, 23}, {642, true, false, 21}, {300, false, false, -1},
    };
    // Shown or showing; a hiding motion still draws but is on its way out.
    auto up = [](CMotionTextureBase* m) { return m->IsShow() && !m->IsHiding(); };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.x);
        win->HitTest(s.x, 422, false);
        EXPECT_EQ(up(first), s.first);
        EXPECT_EQ(up(third), s.third);
        for (int n = 20; n < 24; ++n) EXPECT_EQ(win->IsButtonHover(n), n == s.entered) << n;
    }
}

// A hover motion that was made keeps running while nothing draws it.
TEST_F(TalkMsgWinTaskTest, HoverMotionsStepEachFrame) {
    Make(Hovered(Button(20, 1, 600, 420), 200, 300, 1));
    win->OpenNow();
    win->HitTest(602, 422, false);
    CMotionTextureBase* hover = win->GetHover(20);
    ASSERT_NE(hover, nullptr);
    Frames(kSteps - 1);
    EXPECT_TRUE(hover->IsShowing());
    Frames(1);
    EXPECT_FALSE(hover->IsMotion());
    // Closing at once hides every hover at once.
    win->CloseNow();
    EXPECT_FALSE(hover->IsShow());
}

// Sleep and Wakeup give the images back; Restore the buttons' and hovers'.
TEST_F(TalkMsgWinTaskTest, SleepAndWakeupKeepThePicture) {
    win->SetSubImage(subFile, 40, 410);
    Make(Hovered(Button(0, 1, 10, 570), 200, 500, 0));
    Make(Button(20, 1, 600, 420));
    ShowAll();
    PointerFrames(12, 572, kSteps);
    const std::vector<uint32_t> before = WindowPicture();
    win->Sleep();
    win->Wakeup();
    win->Restore();
    EXPECT_TRUE(WindowPicture() == before);
}

TEST_F(TalkMsgWinTaskTest, ButtonNumbersOutOfRange) {
    MsgButtonRecord record = Button(60, 1, 600, 420);
    win->CreateButton(record);
    record.number = -1;
    win->CreateButton(record);
    EXPECT_EQ(win->GetButton(60), nullptr);
    EXPECT_EQ(win->GetButton(-1), nullptr);
    EXPECT_FALSE(win->IsButtonDown(60));
    win->SetButtonDown(60);
    win->SetButtonLock(-1);
    EXPECT_EQ(win->GetHover(60), nullptr);
    for (int n = 0; n < CTalkMsgWinTask::kButtonCount; ++n) EXPECT_FALSE(win->GetButton(n)->IsValid()) << n;
}

// The second image set and read back; an empty name draws nothing.
TEST_F(TalkMsgWinTaskTest, SecondImage) {
    win->SetSubImage(subFile, 40, 410);
    std::string file;
    int x = 0, y = 0;
    win->GetSubImage(&file, &x, &y);
    EXPECT_EQ(file, subFile);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 410);
    win->SetSubImage("", 0, 0);
    win->OpenNow();
    const std::vector<uint32_t> drawn = Picture([&] { win->Draw(); });
    EXPECT_TRUE(drawn == Picture([&] { painter.Paint(frameFile, kFrameX, kFrameY, 255); }));
}

}  // namespace
