// The game's menu screens, built by the game's own scenes on the demo's
// pictures: on every screen each button shows apart from every other, and
// on the settings screen apart from the sliders, the values' digits and the
// row labels of the background as well.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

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
        app = std::make_unique<CApp>();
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

}  // namespace
