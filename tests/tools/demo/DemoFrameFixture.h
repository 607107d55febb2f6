// The demo game on the headless device: the folder, its init.ini (the
// window size) and a script game frame.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "engine/base/AppInitializer.h"
#include "engine/pixel/MulTable.h"
#include "engine/scriptframe/GameFrameWithScript.h"
#include "tests/engine/graphics/TextureFixture.h"
#include "tests/tools/demo/DemoFixture.h"

namespace demo_test {

// The 800 x 600 headless device with the built demo folder as the current
// directory, the start-up's reading of its init.ini, and the saved data in a
// temporary folder.
class DemoDeviceFixture : public gloam::testing::TextureFixtureT<800, 600> {
protected:
    void SetUp() override {
        TovoGameSDK4th::Base::Graphics::InitBlendTables();
        TextureFixtureT::SetUp();
        m_Data.emplace("XDG_DATA_HOME", dir.Path());
        m_Here.emplace(BuiltGame().string());
        TovoGameSDK4th::Base::AppFrame::GetInitializerScript().Clear();
        TovoGameSDK4th::Base::AppFrame::GetInitializerScript().Load("cfg\\init.ini");
    }
    void TearDown() override {
        TovoGameSDK4th::Base::AppFrame::GetInitializerScript().Clear();
        m_Here.reset();
        m_Data.reset();
        TextureFixtureT::TearDown();
    }

private:
    std::optional<ScopedEnv> m_Data;
    std::optional<ScopedCurrentDirectory> m_Here;
};

// A script game frame on that device.
class DemoFrameFixture : public DemoDeviceFixture {
protected:
    void SetUp() override {
        DemoDeviceFixture::SetUp();
        game = std::make_unique<DuruZudo::CGameFrameWithScript>();
        game->SetDrawFrame(frame.get());
    }
    void TearDown() override {
        game.reset();
        DemoDeviceFixture::TearDown();
    }
    // Updated and drawn frames.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            game->Update();
            Render(0xff000000, [&] { game->Draw(); });
        }
    }
    // The executor of a scene id (current or asleep), or null.
    DuruZudo::ITask* Task(int id) { return game->GetSceneTaskControl()->GetTaskControl()->GetTask(id); }

    std::unique_ptr<DuruZudo::CGameFrameWithScript> game;
};

}  // namespace demo_test
