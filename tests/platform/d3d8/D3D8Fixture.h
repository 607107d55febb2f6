// A headless device for the software Direct3D 8 tests, and small helpers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3d8/Settings.h"
#include "platform/d3d8/d3d8.h"
#include "platform/window/Window.h"

namespace d3d8test {

// Pre-transformed, diffuse, one texture coordinate set (FVF 0x144).
struct TexVertex {
    // The order follows the flexible vertex format: position with rhw, then diffuse, then texture
    // coordinates. The device gets the raw bytes with sizeof as stride, so reordering or padding
    // the members would break every draw.
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};
// D3DFVF_TEX1 with no size bits means a set of two floats, matching u and v.
constexpr DWORD kTexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Pre-transformed with diffuse only (FVF 0x44).
struct ColorVertex {
    float x, y, z, rhw;
    DWORD color;
};
constexpr DWORD kColorFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// round(a * b / 255), computed independently of the device.
inline uint32_t Mul(uint32_t a, uint32_t b) { return static_cast<uint32_t>(std::lround(a * b / 255.0)); }

// The shift of an unsigned value leaves just the top byte, so no mask is needed here.
inline uint32_t A(uint32_t c) { return c >> 24; }
inline uint32_t R(uint32_t c) { return (c >> 16) & 0xFF; }
inline uint32_t G(uint32_t c) { return (c >> 8) & 0xFF; }
inline uint32_t B(uint32_t c) { return c & 0xFF; }
// Nothing is masked: a channel above 255 spills into the one above it, as r = 0x100 would set the
// lowest bit of alpha.
inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// The display the devices see: a headless window layer with a 1024x768
// 32-bit desktop, pinned before every test of the program.
class HeadlessDesktop : public ::testing::Environment {
public:
    static void Pin() {
        window::Startup(window::Backend::kHeadless);
        window::SetHeadlessDesktop(1024, 768, 32);
        d3d8::ResetSettings();
    }
    void SetUp() override { Pin(); }
};
// Being inline, the variable is one for the whole program however many tests include the header,
// so the environment is registered once, before main. googletest owns the object; don't delete it.
inline ::testing::Environment* const kHeadlessDesktop = ::testing::AddGlobalTestEnvironment(new HeadlessDesktop);

class DeviceFixture : public ::testing::Test {
protected:
    // A fatal failure here skips the test body but TearDown still runs, which is why it checks
    // both pointers for null.
    void SetUp() override {
        d3d8::ResetSettings();
        d3d8::SetApplicationActive(true);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        CreateDevice(kWidth, kHeight, D3DFMT_X8R8G8B8);
    }

    void TearDown() override {
        if (device != nullptr) {
            // A count of 0 requires that the fixture held the last reference, so a test must give
            // back those it took.
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d != nullptr) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        d3d8::ResetSettings();
        d3d8::SetPresenter(nullptr);
    }

    // Overwrites device without releasing it, so a test wanting another one releases the first
    // beforehand. params stays filled because BackPixel takes its row width from it.
    void CreateDevice(UINT w, UINT h, D3DFORMAT format, D3DSWAPEFFECT swap = D3DSWAPEFFECT_COPY) {
        params = D3DPRESENT_PARAMETERS{};
        params.BackBufferWidth = w;
        params.BackBufferHeight = h;
        params.BackBufferFormat = format;
        params.BackBufferCount = 1;
        params.SwapEffect = swap;
        params.Windowed = TRUE;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
                  D3D_OK);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        // Direct3D culls counter-clockwise triangles by default; without culling, tests may use
        // either winding.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }

    // Every pixel of a 32-bit surface (raw values).
    static std::vector<uint32_t> Pixels32(IDirect3DSurface8* s) {
        D3DSURFACE_DESC desc;
        s->GetDesc(&desc);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(s->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> out(static_cast<size_t>(desc.Width) * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y) {
            // Rows are copied singly because Pitch may exceed the pixels' bytes, while the result
            // is packed: at width 64, pixel (3, 2) is entry 131. Four bytes a pixel are assumed.
            std::memcpy(&out[static_cast<size_t>(y) * desc.Width], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
                        desc.Width * 4);
        }
        s->UnlockRect();
        return out;
    }

    std::vector<uint32_t> BackPixels() {
        IDirect3DSurface8* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        auto px = Pixels32(back);
        back->Release();
        return px;
    }

    // Copies the whole back buffer on each call, so loops do better with BackPixels. The mask
    // drops the top byte, which carries no colour in X8R8G8B8.
    uint32_t BackPixel(int x, int y) { return BackPixels()[static_cast<size_t>(y) * params.BackBufferWidth + x] & 0xFFFFFF; }

    // A managed A8R8G8B8 texture filled from `texels` (row-major).
    IDirect3DTexture8* MakeTexture(UINT w, UINT h, const std::vector<uint32_t>& texels,
                                   D3DFORMAT format = D3DFMT_A8R8G8B8) {
        // The caller owns the returned reference, and texels must hold at least w * h entries.
        IDirect3DTexture8* tex = nullptr;
        EXPECT_EQ(device->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &tex), D3D_OK);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < h; ++y) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &texels[y * w], w * 4);
        tex->UnlockRect(0);
        return tex;
    }

    // A strip quad over screen rectangle (x1, y1)-(x2, y2) as given (no offset).
    void DrawQuad(float x1, float y1, float x2, float y2, DWORD color, float u1 = 0, float v1 = 0, float u2 = 1,
                  float v2 = 1) {
        // Direct3D 8 puts pixel centres at whole coordinates. Four texels drawn over 0 to 4 sample
        // u = 0 at pixel 0, a texel's edge; over -0.5 to 3.5 they sample 0.125, its centre.
        const TexVertex v[4] = {{x1, y1, 0, 1, color, u1, v1},
                                {x2, y1, 0, 1, color, u2, v1},
                                {x1, y2, 0, 1, color, u1, v2},
                                {x2, y2, 0, 1, color, u2, v2}};
        ASSERT_EQ(device->SetVertexShader(kTexFvf), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TexVertex)), D3D_OK);
    }

    void Clear(D3DCOLOR c) { ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, c, 1.0f, 0), D3D_OK); }

    // Changes stage 0 alone, and the states last until set again.
    void UseStage0(DWORD colorOp, DWORD arg1, DWORD arg2, DWORD alphaOp, DWORD aarg1, DWORD aarg2) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, colorOp);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, arg1);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, arg2);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, alphaOp);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, aarg1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, aarg2);
    }

    static constexpr UINT kWidth = 64;
    static constexpr UINT kHeight = 48;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    D3DPRESENT_PARAMETERS params{};
};

}  // namespace d3d8test
