// The game's menu screens, built by the game's own scenes on the demo's
// pictures: on every screen each button shows apart from every other, and
// on the settings screen apart from the sliders, the values' digits and the
// row labels of the background as well; the gallery's counts read clear of
// the slot frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graphics/ImageFile.h"
#include "game/App.h"
#include "game/CgViewScene.h"
#include "game/ConfigScene.h"
#include "game/DataScene.h"
#include "game/MainMenuScene.h"
#include "game/PlayViewScene.h"
#include "game/SoundViewScene.h"
#include "tests/tools/demo/DemoFrameFixture.h"
#include "tools/demo/Screens.h"

namespace {

namespace Graphics2D = TovoGameSDK4th::Base::Graphics::Graphics2D;
using DuruZudo::CButton;
using DuruZudo::IButton;

// A thing a screen shows: its name and the box it covers.
struct Part {
    std::string name;
    RECT box;
};

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The box of the pixels a button shows (those of its current cell with any
// alpha); none when it shows nothing or lies off the canvas.
std::optional<RECT> ShownBox(IButton* b) {
    auto* button = dynamic_cast<CButton*>(b);
    if (button == nullptr || !button->IsValid()) return std::nullopt;
    const POINT p = button->GetPos();
    const SIZE size = button->GetSize();
    const RECT cell{p.x, p.y, p.x + size.cx, p.y + size.cy};
    if (!Overlap(cell, RECT{0, 0, 800, 600})) return std::nullopt;
    const auto shows = [&](int x0, int x1, int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (button->IsIntersectAlpha(x, y)) return true;
            }
        }
        return false;
    };
    RECT box = cell;
    while (box.top < box.bottom && !shows(box.left, box.right, box.top, box.top + 1)) ++box.top;
    if (box.top == box.bottom) return std::nullopt;
    while (!shows(box.left, box.right, box.bottom - 1, box.bottom)) --box.bottom;
    while (!shows(box.left, box.left + 1, box.top, box.bottom)) ++box.left;
    while (!shows(box.right - 1, box.right, box.top, box.bottom)) --box.right;
    return box;
}

void AddButtons(std::vector<Part>& parts, const std::string& what, CButtonManager& manager) {
    for (int i = 0; i < manager.GetCount(); ++i) {
        if (const auto box = ShownBox(manager.GetButton(i))) parts.push_back({what + " " + std::to_string(i), *box});
    }
}

std::string Where(const Part& p) {
    return p.name + " (" + std::to_string(p.box.left) + ", " + std::to_string(p.box.top) + ")-(" +
           std::to_string(p.box.right) + ", " + std::to_string(p.box.bottom) + ")";
}

void ExpectApart(const std::vector<Part>& parts) {
    for (size_t i = 0; i < parts.size(); ++i) {
        for (size_t j = i + 1; j < parts.size(); ++j) {
            EXPECT_FALSE(Overlap(parts[i].box, parts[j].box)) << Where(parts[i]) << " and " << Where(parts[j]);
        }
    }
}

class DemoMenuScreens : public demo_test::DemoDeviceFixture {
protected:
    void SetUp() override {
        DemoDeviceFixture::SetUp();
        // The screens draw on the application's frame: the only one the
        // window may have.
        frame.reset();
        app = std::make_unique<CApp>();
        ASSERT_NE(app->GetDrawFrame()->GetDevice(), nullptr);
        // Entries seen and heard, so that the lists show their buttons.
        app->GetConfigData()->MarkCgSeen("ev\\ev_001.bmp");
        app->GetConfigData()->MarkCgSeen("bg\\bg_002.bmp");
    }
    void TearDown() override {
        scenes.clear();
        app.reset();
        DemoDeviceFixture::TearDown();
    }
    template <class Scene>
    Scene& Start(std::unique_ptr<Scene> scene) {
        scene->Set(app.get());
        scene->Initialize();
        Scene& started = *scene;
        scenes.push_back(std::move(scene));
        return started;
    }

    // One frame of a screen on the application's frame, captured.
    void Draw(IGameTask& scene) {
        auto* appFrame = app->GetDrawFrame();
        ASSERT_TRUE(appFrame->BeginScene());
        appFrame->Clear(0xff000000);
        scene.Draw();
        ASSERT_TRUE(appFrame->EndScene());
        ASSERT_TRUE(appFrame->Present());
    }

    std::unique_ptr<CApp> app;
    std::vector<std::unique_ptr<IGameTask>> scenes;
};

TEST_F(DemoMenuScreens, ButtonsShowApartOnEveryMenuScreen) {
    for (const bool load : {false, true}) {
        SCOPED_TRACE(load ? "load" : "save");
        auto& scene = Start(std::make_unique<CDataScene>(load));
        std::vector<Part> parts;
        AddButtons(parts, "bar", scene.GetMenuBar().GetManager());
        AddButtons(parts, "page", scene.GetPageButtons());
        AddButtons(parts, "slot", scene.GetSlotButtons());
        ExpectApart(parts);
    }
    const auto grid = [&](CThumbnailMenuScene& scene) {
        std::vector<Part> parts;
        AddButtons(parts, "bar", scene.GetMenuBar().GetManager());
        AddButtons(parts, "category", scene.GetGrid().m_CategoryManager);
        AddButtons(parts, "page", scene.GetGrid().m_PageManager);
        AddButtons(parts, "slot", scene.GetGrid().m_FrameManager);
        return parts;
    };
    {
        SCOPED_TRACE("gallery");
        ExpectApart(grid(Start(std::make_unique<CCgViewScene>())));
    }
    {
        SCOPED_TRACE("replay");
        ExpectApart(grid(Start(std::make_unique<CPlayViewScene>())));
    }
    {
        SCOPED_TRACE("viewer");
        std::vector<Part> parts;
        AddButtons(parts, "panel", Start(std::make_unique<CInnerCgViewScene>()).GetPanelButtons());
        EXPECT_EQ(parts.size(), 5u);
        ExpectApart(parts);
    }
    {
        SCOPED_TRACE("music");
        auto& scene = Start(std::make_unique<CSoundViewScene>());
        std::vector<Part> parts;
        AddButtons(parts, "bar", scene.GetMenuBar().GetManager());
        AddButtons(parts, "control", scene.GetControls());
        AddButtons(parts, "track", scene.GetTracks());
        ExpectApart(parts);
    }
}

TEST_F(DemoMenuScreens, SettingsPartsLeaveEachOtherAndTheLabelsClear) {
    auto& scene = Start(std::make_unique<CConfigScene>());
    std::vector<Part> parts;
    AddButtons(parts, "bar", scene.GetMenuBar().GetManager());
    AddButtons(parts, "setting", scene.GetSettingButtons());
    ASSERT_GT(parts.size(), 45u);
    for (int s = 0; s < CConfigScene::kSliderCount; ++s) {
        const CConfigSlider& slider = scene.GetSlider(s);
        if (!slider.IsUsable()) continue;
        const POINT at = slider.GetLayout().frame;
        const SIZE size = slider.GetFrameSize();
        parts.push_back({"slider " + std::to_string(s), RECT{at.x, at.y, at.x + size.cx, at.y + size.cy}});
    }
    const SIZE digit = scene.GetValueDigitSize();
    for (const POINT at : CConfigScene::ValueDigitPlaces()) {
        parts.push_back({"digit", RECT{at.x, at.y, at.x + digit.cx, at.y + digit.cy}});
    }
    for (const demo::Rect& l : demo::SettingsLabelBoxes()) {
        parts.push_back({"label", RECT{l.x, l.y, l.Right(), l.Bottom()}});
    }
    ExpectApart(parts);
}

// A picture of the built game with its rows top first.
struct Picture {
    Graphics2D::CImageFile file;
    int width = 0, height = 0;
    explicit Picture(const std::string& name) {
        EXPECT_TRUE(file.Open(name)) << name;
        width = file.GetSize().cx, height = file.GetSize().cy;
    }
    int Alpha(int x, int y) {
        return file.GetAlphaBits() != nullptr ? file.GetAlphaBits()[y * file.GetAlphaPitch() + x] : 255;
    }
    uint32_t Rgb(int x, int y) {
        const uint8_t* p = file.GetBits() + (height - 1 - y) * file.GetPitch() + 3 * x;
        return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
    // A light, mostly opaque pixel (a glyph's stroke, not its dark outline).
    bool Ink(int x, int y) {
        const uint32_t c = Rgb(x, y);
        return Alpha(x, y) >= 0x80 && ((c >> 16 & 0xff) + (c >> 8 & 0xff) + (c & 0xff)) / 3 >= 0x80;
    }
};

class DemoGalleryCount : public demo_test::GameFolderTest {
protected:
    void SetUp() override { Enter(demo_test::BuiltGame()); }
};

// Where a gallery thumbnail shows in its slot: 98 x 73 from (2, 2).
constexpr RECT kGalleryThumbnail{2, 2, 2 + 98, 2 + 73};

bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The count under a gallery thumbnail ("01/02": pictures seen of those in
// all) is read on its slot: digits at least 8 pixels tall, a zero open in
// its middle, and neither the frame's line (in any of its looks; a pressed
// slot's tint may lie over them) nor an edge of the underlay through them
// (where the thumbnail does not hide it: a count is drawn only on a slot
// that shows its thumbnail).
TEST_F(DemoGalleryCount, DigitsAreReadableAndClearOfTheSlotFrame) {
    Picture digits("obj\\c_000_016.bmp"), frames("obj\\c_000_001.bmp"), underlay("obj\\c_000_002.bmp");
    ASSERT_NE(digits.file.GetAlphaBits(), nullptr);
    ASSERT_NE(frames.file.GetAlphaBits(), nullptr);
    const int cellW = digits.width / 11, cellH = digits.height;
    const int pitch = CCgViewScene::CountCellPos(0, 1).x - CCgViewScene::CountCellPos(0, 0).x;
    EXPECT_LE(cellW, pitch) << "the cells of a count lie side by side";
    // The ink of each digit: its rows, and the zero's middle.
    int inkTop = cellH, inkBottom = 0;
    for (int d = 0; d < 10; ++d) {
        int top = cellH, bottom = 0;
        for (int y = 0; y < cellH; ++y) {
            for (int x = 0; x < cellW; ++x) {
                if (!digits.Ink(d * cellW + x, y)) continue;
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
            }
        }
        EXPECT_GE(bottom - top, 8) << "digit " << d;
        inkTop = std::min(inkTop, top), inkBottom = std::max(inkBottom, bottom);
        if (d == 0 && bottom > top) {
            EXPECT_FALSE(digits.Ink(cellW / 2, (top + bottom) / 2)) << "the zero's middle";
        }
    }
    const int frameH = frames.height / 5;
    for (const int s : {0, CThumbnailGrid::kSlotCount / 5}) {
        const POINT slot = CThumbnailGrid::SlotPos(s), first = CCgViewScene::CountCellPos(s, 0);
        const int left = first.x - slot.x, right = CCgViewScene::CountCellPos(s, 4).x + cellW - slot.x;
        const int top = first.y - slot.y + inkTop, bottom = first.y - slot.y + inkBottom;
        ASSERT_GE(top, 0);
        ASSERT_LE(right, frames.width);
        std::optional<uint32_t> fill;
        int frameLine[5] = {}, underlayEdge = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                for (int look = 0; look < 5 && y < frameH; ++look) frameLine[look] += frames.Alpha(x, look * frameH + y) >= 0x80;
                if (x >= underlay.width || y >= underlay.height || Inside(kGalleryThumbnail, x, y)) continue;
                if (!fill) fill = underlay.Rgb(x, y);
                underlayEdge += underlay.Rgb(x, y) != *fill;
            }
        }
        for (int look = 0; look < 5; ++look) EXPECT_EQ(frameLine[look], 0) << "slot " << s << ", frame " << look;
        EXPECT_EQ(underlayEdge, 0) << "slot " << s;
    }
}

// A gallery thumbnail meets its slot frame: from the thumbnail's right and
// bottom edges out to the far side of the frame the screen shows one colour,
// the frame's, and no strip of the underlay or the background between the
// picture and its frame.
TEST_F(DemoMenuScreens, GalleryThumbnailsMeetTheirSlotFrame) {
    auto& scene = Start(std::make_unique<CCgViewScene>());
    ASSERT_TRUE(scene.GetGrid().m_Thumbnails[0].IsCreated());
    Draw(scene);
    Picture frames("obj\\c_000_001.bmp");
    const POINT slot = CThumbnailGrid::SlotPos(0), count = CCgViewScene::CountCellPos(0, 0);
    // From (x, y) of the slot outward by (dx, dy) up to the last opaque
    // pixel of the frame's normal cell on that line: the screen's pixels of
    // another colour than that pixel's (the first of them in `first`).
    const auto stripOut = [&](int x, int y, int dx, int dy, std::string& first) {
        int endX = -1, endY = -1;
        for (int px = x, py = y; px < frames.width && py < frames.height / 5; px += dx, py += dy) {
            if (frames.Alpha(px, py) >= 0x80) endX = px, endY = py;
        }
        if (endX < 0) {
            if (first.empty()) first = "no frame out from " + std::to_string(x) + ", " + std::to_string(y);
            return 1;
        }
        int strip = 0;
        for (int px = x, py = y; px <= endX && py <= endY; px += dx, py += dy) {
            if (capture.At(slot.x + px, slot.y + py) == frames.Rgb(endX, endY)) continue;
            if (strip++ == 0 && first.empty()) first = std::to_string(px) + ", " + std::to_string(py);
        }
        return strip;
    };
    int right = 0, bottom = 0;
    std::string firstRight, firstBottom;
    const RECT& t = kGalleryThumbnail;
    for (int y = t.top; y < count.y - slot.y; ++y) right += stripOut(t.right, y, 1, 0, firstRight);
    for (int x = t.left; x < count.x - slot.x; ++x) bottom += stripOut(x, t.bottom, 0, 1, firstBottom);
    EXPECT_EQ(right, 0) << "beside the thumbnail, first at " << firstRight;
    EXPECT_EQ(bottom, 0) << "under the thumbnail, first at " << firstBottom;
}

}  // namespace
