// A headless W x H device for the transition tests, made again with changed
// capabilities to reach an effect's other paths; and the 800 x 600 device
// in the demo game's folder with two of its pictures and its first rule.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/Direct3D8.h"
#include "engine/graphics/TextureMulti.h"
#include "engine/graphics/TextureSingle.h"
#include "engine/kernels/transition/BitmapFadeInfo.h"
#include "engine/kernels/transition/TransitionBlit.h"
#include "tests/engine/graphics/TextureFixture.h"
#include "tests/support/TempDir.h"

namespace gloam::testing {

template <int W, int H>
class Trans3DFixture : public TextureFixtureT<W, H> {
protected:
    using Caps = D3DCAPS8;
    // The device made again from the default capabilities as `change` leaves them.
    void Remake(const std::function<void(Caps&)>& change) {
        this->frame.reset();
        TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DManager::Release(this->hwnd);
        d3d8::CurrentSettings().caps = d3d8::DefaultSettings().caps;
        change(d3d8::CurrentSettings().caps);
        this->frame = std::make_unique<TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame>();
        this->device = this->frame->GetDevice();
        ASSERT_NE(this->device, nullptr);
    }
};

// The same numbers every run in place of the random kernels' and the noise
// transitions' generators.
class FixedDraws : public TovoGameSDK4th::Base::Graphics::ITransitionDrawSource {
public:
    uint32_t Next() override {
        m_State = m_State * 1664525u + 1013904223u;
        return m_State >> 8;
    }
    void Restart() { m_State = 12345; }

private:
    uint32_t m_State = 12345;
};

// The title's and the logo's backgrounds (the outgoing and the incoming
// picture, in one texture each where the device allows) and rule\\r_000 with
// the full edge, loaded again whenever the device is made again.
class Trans3DDemoFixture : public Trans3DFixture<800, 600> {
protected:
    using Frame = std::vector<uint32_t>;
    using IImageTexture = TovoGameSDK4th::Base::Graphics::Graphics3D::IImageTexture;
    using ITexture = TovoGameSDK4th::Base::Graphics::Graphics3D::ITexture;

    void SetUp() override {
        Trans3DFixture::SetUp();
        m_Inside.emplace(GLOAM_DEMO_DIR);
        TovoGameSDK4th::Base::Graphics::SetTransitionDrawSource(&draws);
        LoadPictures();
    }
    void TearDown() override {
        TovoGameSDK4th::Base::Graphics::SetTransitionDrawSource(nullptr);
        TovoGameSDK4th::Base::Graphics::ReleaseBitmapFade();
        TovoGameSDK4th::Base::Graphics::SetBitmapFadeParam(255);
        ReleasePictures();
        Trans3DFixture::TearDown();
        m_Inside.reset();
    }
    void LoadPictures() {
        oldPicture = Load(m_Old, "obj\\b_000_000.bmp");
        newPicture = Load(m_New, "obj\\a_000_000.bmp");
        // A device whose textures cannot hold the rule has no rule (and no
        // picture of one tile to fade by it).
        const bool rule = TovoGameSDK4th::Base::Graphics::LoadBitmapFade("rule\\r_000.bmp", 800, 600);
        ASSERT_TRUE(rule || device->GetCaps()->GetMaxTextureWidth() < 1024);
        TovoGameSDK4th::Base::Graphics::SetBitmapFadeParam(255);
    }
    void ReleasePictures() {
        m_Old.reset();
        m_New.reset();
        oldPicture = newPicture = nullptr;
    }
    // The device made again as `change` leaves its capabilities, with the pictures.
    void RemakeWithPictures(const std::function<void(Caps&)>& change) {
        ReleasePictures();
        Remake(change);
        LoadPictures();
    }
    // What `draw` leaves on a black screen.
    template <class F>
    Frame Shot(F draw) {
        this->Render(0xFF000000, draw);
        return capture.pixels;
    }
    Frame Alone(ITexture* picture) {
        return Shot([&] { picture->Draw(0.0f, 0.0f, 0xFFFFFFFFu); });
    }

    FixedDraws draws;
    ITexture* oldPicture = nullptr;
    ITexture* newPicture = nullptr;

private:
    // One texture where it can hold the picture, else tiles.
    ITexture* Load(std::unique_ptr<IImageTexture>& picture, const char* name) {
        if (device->GetCaps()->GetMaxTextureWidth() >= 1024) {
            picture = std::make_unique<TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureSingle>();
        } else {
            picture = std::make_unique<TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti>();
        }
        EXPECT_TRUE(picture->Load(name, 21, 1, false)) << name;
        return picture.get();
    }

    std::unique_ptr<IImageTexture> m_Old, m_New;
    std::optional<ScopedCurrentDirectory> m_Inside;
};

}  // namespace gloam::testing
