// A headless W x H device for the transition tests, made again with changed
// capabilities to reach an effect's other paths.
#pragma once

#include <functional>
#include <memory>

#include "engine/graphics/Direct3D8.h"
#include "tests/engine/graphics/TextureFixture.h"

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

}  // namespace gloam::testing
