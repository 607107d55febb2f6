// The software device of the picture tests (64 x 48): the blend tables, a
// temporary folder as the current directory (pictures are named relative to
// it, as the game names them), system data with the effects on, and two
// picture managers: one over a real texture pool, one over a pool of
// recording textures.
#pragma once

#include <memory>
#include <optional>

#include "engine/pixel/MulTable.h"
#include "engine/scenario/TalkCgImageManager.h"
#include "engine/tasks/TexturePool.h"
#include "tests/engine/graphics/TextureFixture.h"
#include "tests/engine/scenario/PictureFixtures.h"

namespace gloam::testing {

class PictureDeviceTest : public TextureFixtureT<64, 48> {
protected:
    void SetUp() override {
        TovoGameSDK4th::Base::Graphics::InitBlendTables();
        TextureFixtureT::SetUp();
        m_Here.emplace(dir.Path());
        config.SetEffect(true);
        manager = std::make_unique<DuruZudo::CTalkCgImageManager>(&config, &pool);
        recording = std::make_unique<DuruZudo::CTalkCgImageManager>(&config, &recordingPool);
    }
    void TearDown() override {
        recording.reset();
        manager.reset();
        m_Here.reset();
        TextureFixtureT::TearDown();
    }
    // The pixel after a frame that draws the picture (or its small variant) alone.
    uint32_t DrawnAt(DuruZudo::ITalkCgImageTaskBase& p, int x, int y, bool small = false) {
        Render(0xff000000, [&] { small ? p.DrawSmall() : (p.Draw(), true); });
        return capture.At(x, y);
    }

    DuruZudo::CConfigData config;
    DuruZudo::CTexturePool pool;
    RecordingTexturePool recordingPool;
    std::unique_ptr<DuruZudo::CTalkCgImageManager> manager;
    std::unique_ptr<DuruZudo::CTalkCgImageManager> recording;

private:
    std::optional<ScopedCurrentDirectory> m_Here;
};

}  // namespace gloam::testing
