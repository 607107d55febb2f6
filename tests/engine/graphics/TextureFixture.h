// A draw frame on the headless test window with its presented frames
// captured, and the BMP fixtures the texture tests load.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/Direct3DDrawFrame.h"
#include "engine/pixel/PixelAccess.h"
#include "tests/engine/graphics/D3DFixture.h"
#include "tests/support/BmpFixture.h"

namespace gloam::testing {

// The last presented frame as X8R8G8B8 values (top byte cleared).
class FrameCapture : public d3d8::IPresenter {
public:
    void PresentFrame(const d3d8::PresentedFrame& frame) override {
        width = static_cast<int>(frame.width);
        height = static_cast<int>(frame.height);
        pixels.assign(frame.width * frame.height, 0);
        for (UINT y = 0; y < frame.height; ++y)
            std::memcpy(&pixels[y * frame.width], static_cast<const uint8_t*>(frame.bits) + y * frame.pitch,
                        frame.width * 4);
        for (uint32_t& p : pixels) p &= 0xffffff;
    }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// Screen size W x H; the frame and device exist after SetUp.
template <int W, int H>
class TextureFixtureT : public D3DFixture {
protected:
    static constexpr int kScreenW = W, kScreenH = H;
    void SetUp() override {
        D3DFixture::SetUp();
        // The window, the device and the back buffer all W x H.
        window.SetClientSize(W, H);
        d3d8::CurrentSettings().clientSize = [](HWND) { return SIZE{W, H}; };
        Configure(d3d8::CurrentSettings());
        d3d8::SetPresenter(&capture);
        frame = std::make_unique<TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame>();
        device = frame->GetDevice();
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        frame.reset();
        D3DFixture::TearDown();
    }
    // Settings changes before the device is made.
    virtual void Configure(d3d8::Settings&) {}

    // Draws inside one frame on a cleared target and captures it.
    template <class F>
    void Render(D3DCOLOR background, F draw) {
        ASSERT_TRUE(frame->BeginScene());
        frame->Clear(background);
        draw();
        ASSERT_TRUE(frame->EndScene());
        ASSERT_TRUE(frame->Present());
    }
    // A BMP (and optionally its ".alp") in the temporary folder; the engine path.
    std::string PutBmp(const std::string& name, const BmpSpec& spec, bool plane = false) {
        dir.Write(name + ".bmp", MakeBmp(spec));
        if (plane) dir.Write(name + ".alp", MakeAlp(spec.width, spec.height));
        return dir.EnginePath() + "\\" + name + ".bmp";
    }

    FrameCapture capture;
    TempDir dir;
    std::unique_ptr<TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame> frame;
    TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice* device = nullptr;
};

// An A8R8G8B8 colour as a pixel of the format stores it, read back.
inline uint32_t Quantise(int format, uint32_t argb) {
    uint8_t bytes[4] = {};
    const TovoGameSDK4th::Base::Graphics::PixelBuffer b{bytes, format, 1, 1, 4, nullptr, 0};
    TovoGameSDK4th::Base::Graphics::WritePixel(b, 0, 0, argb & 0xffffff);
    TovoGameSDK4th::Base::Graphics::WritePixelAlpha(b, 0, 0, static_cast<uint8_t>(argb >> 24));
    return TovoGameSDK4th::Base::Graphics::ReadPixel(b, 0, 0);
}

inline uint32_t Rgb(Bgr c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; }

}  // namespace gloam::testing
