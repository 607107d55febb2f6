// A real script frame on the headless device for the layout-driven menu
// screens: the test drives the mouse (virtual key 0 = left click, 1 = right
// click), counts the application's closes, writes layout files and pictures
// into its folder (the current directory), and opens a screen either by its
// scene kind or as user scene 1 made by a factory of the test.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/base/AppInitializer.h"
#include "engine/base/Mouse.h"
#include "engine/base/VirtualKey.h"
#include "engine/pixel/MulTable.h"
#include "engine/scriptframe/GameFrameWithScript.h"
#include "tests/engine/graphics/TextureFixture.h"
#include "tests/engine/scriptframe/ScriptFrameFixture.h"

namespace gloam::testing {

// An application whose window closes are counted.
class ClosingApp : public WindowOnlyApp {
public:
    using WindowOnlyApp::WindowOnlyApp;
    void CloseNoConfirm() override { ++closes; }
    int closes = 0;
};

// Makes user scene 1 with a function of the test.
class OneSceneFactory : public DuruZudo::ITaskFactory {
public:
    DuruZudo::ITask* CreateTask(int id) override {
        if (id != 1 || !make) return nullptr;
        made = make();
        return made;
    }
    void ReleaseTask(DuruZudo::ITask* task) override {
        if (task == made) made = nullptr;
        delete task;
    }
    std::function<DuruZudo::IExecuteScene*()> make;
    DuruZudo::ITask* made = nullptr;
};

template <int W = 160, int H = 120>
class MenuFrameFixtureT : public TextureFixtureT<W, H> {
protected:
    using Base = TextureFixtureT<W, H>;
    void SetUp() override {
        TovoGameSDK4th::Base::Graphics::InitBlendTables();
        Base::SetUp();
        here.emplace(this->dir.Path());
        ResetSettings();
        keys.Bind(0, &mouse, 0);
        keys.Bind(1, &mouse, 1);
    }
    void TearDown() override {
        game.reset();
        TovoGameSDK4th::Base::AppFrame::GetInitializerScript().Clear();
        here.reset();
        Base::TearDown();
    }
    // The settings of the screen's size alone, as a file read anew (what was
    // held of the last one is told again).
    void ResetSettings() {
        auto& init = TovoGameSDK4th::Base::AppFrame::GetInitializerScript();
        init.Clear();
        init.Add("WindowWidth", std::to_string(W));
        init.Add("WindowHeight", std::to_string(H));
    }
    // The frame, after the test wrote its files; a script scene runs first.
    void MakeGame() {
        game = std::make_unique<DuruZudo::CGameFrameWithScript>();
        game->SetApp(&app);
        game->SetDrawFrame(this->frame.get());
        game->SetMouse(&mouse);
        game->SetVirtualKey(&keys);
        game->SetUserSceneFactory(&factory);
        game->_JumpScriptScene("none.txt", "scene", 0, 0);
        Step();
    }
    // Calls a scene kind (or user scene 1 for kind -1) and lets it start.
    void Open(int kind) {
        if (kind < 0) {
            game->_CallUserScene(1, 0, 0);
        } else {
            game->_CallSceneKind(kind, 0, 0);
        }
        Step();
    }
    int SceneId() { return game->GetSceneTaskControl()->IsEmpty() ? -100 : game->GetSceneTaskControl()->GetSceneId(); }
    DuruZudo::ITask* Scene() {
        auto* control = game->GetSceneTaskControl();
        return control->IsEmpty() ? nullptr : control->GetTaskControl()->GetTask(control->GetSceneId());
    }
    // One frame: the mouse is polled (buttons held now), then the game runs.
    void Step(std::set<int> held = {}) {
        pointer->Poll(std::move(held));
        game->Update();
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Step();
    }
    void MoveTo(int x, int y) {
        pointer->pos = POINT{x, y};
        Step();
    }
    // Left click at (x, y): the push frame, then the release frame.
    void Click(int x, int y) {
        pointer->pos = POINT{x, y};
        Step({0});
        Step();
    }
    void Cancel() {
        Step({1});
        Step();
    }
    // One drawn and presented frame of the game.
    void DrawFrame() {
        this->Render(0xff000000, [&] { game->Draw(); });
    }
    // A picture file of one colour.
    void PutPicture(const std::string& name, int w, int h, Bgr colour) {
        BmpSpec spec;
        spec.width = w;
        spec.height = h;
        spec.colour = [colour](int, int) { return colour; };
        this->dir.Write(name, MakeBmp(spec));
    }

    // The pictures the menu tests share: "btn.bmp" (1 x 5 cells of 16 x 8),
    // "hov.bmp" 16 x 8, and the box "box.bmp" 120 x 80 with its buttons
    // "yes.bmp" and "no.bmp" (1 x 3 cells of 20 x 10).
    void PutMenuPictures() {
        PutPicture("btn.bmp", 16, 40, Bgr{200, 100, 50});
        PutPicture("hov.bmp", 16, 8, Bgr{10, 200, 10});
        PutPicture("box.bmp", 120, 80, Bgr{80, 80, 80});
        PutPicture("yes.bmp", 20, 30, Bgr{0, 250, 250});
        PutPicture("no.bmp", 20, 30, Bgr{250, 0, 250});
    }

    ClosingApp app{&this->window};
    // The test moves and clicks `pointer`; the frame reads it through `mouse`.
    FakeMouse* pointer = new FakeMouse;
    TovoGameSDK4th::Base::Input::CMouse mouse{pointer};
    TovoGameSDK4th::Base::Input::CVirtualKey keys;
    OneSceneFactory factory;
    std::unique_ptr<DuruZudo::CGameFrameWithScript> game;
    std::optional<ScopedCurrentDirectory> here;
};

using MenuFrameFixture = MenuFrameFixtureT<>;

}  // namespace gloam::testing
