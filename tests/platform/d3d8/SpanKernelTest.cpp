// The specialised inner loops give the general path's bits.
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "D3D8Fixture.h"
#include "platform/d3d8/SpanKernel.h"
#include "platform/os/Cpu.h"

namespace d3d8test {
namespace {

struct Combo {
    D3DFORMAT target;
    D3DFORMAT texture;  // D3DFMT_UNKNOWN: no texture bound
    DWORD colorOp, colorArg1, colorArg2;
    DWORD alphaOp, alphaArg1, alphaArg2;
    DWORD src, dst;  // 0: no blending
    DWORD filter, address;
    DWORD alphaFunc = 0;  // 0: no alpha test
};

// A square of half side `half` about (cx, cy) turned by `angle`, its
// texels from (u0, v0) over du x dv, vertex k coloured colors[k].
struct TurnedSquare {
    float cx, cy, half, angle, rhw;
    float u0, v0, du, dv;
};
void MakeTurnedSquare(const TurnedSquare& q, const DWORD (&colors)[4], TexVertex (&v)[4]) {
    const float c = std::cos(q.angle), s = std::sin(q.angle);
    for (int k = 0; k < 4; ++k) {
        const float x = (k & 1) ? q.half : -q.half, y = (k >> 1) ? q.half : -q.half;
        v[k] = TexVertex{q.cx + x * c - y * s,  q.cy + x * s + y * c,  0, q.rhw, colors[k],
                         q.u0 + (k & 1) * q.du, q.v0 + (k >> 1) * q.dv};
    }
}

class SpanKernels : public DeviceFixture {
protected:
    using Drawer = std::function<void(std::mt19937&)>;

    void RandomTriangles(std::mt19937& rng) {
        std::uniform_real_distribution<float> pos(-8.0f, 56.0f), uv(-1.5f, 2.5f), w(0.2f, 2.0f);
        for (int i = 0; i < 18; ++i) {
            // Opaque white and white with an alpha leave the texture's colour as it is.
            const DWORD random = rng();
            const DWORD color = i % 6 == 0 ? 0xFFFFFFFFu : i % 6 == 2 ? (random | 0x00FFFFFFu) : random;
            // rhw 1, constant, or varying (perspective); one colour, or one a vertex (Gouraud).
            TexVertex v[3];
            for (auto& vertex : v) {
                const float rhw = i % 3 == 0 ? 1.0f : i % 3 == 1 ? 0.37f : w(rng);
                const DWORD c = i % 2 == 0 ? color : static_cast<DWORD>(rng());
                vertex = TexVertex{pos(rng), pos(rng), 0, rhw, c, uv(rng), uv(rng)};
            }
            device->SetVertexShader(kTexFvf);
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TexVertex));
        }
        // One axis-aligned quad, texels one to one.
        DrawQuad(3.5f, 2.5f, 19.5f, 10.5f, rng(), 0, 0, 1, 1);
    }

    // Each kernel the processor has against the general path.
    void Compare(const Combo& c, unsigned seed, const Drawer& draw) {
        const auto reference = Render(c, d3d8::SpanMode::General, seed, draw);
        std::vector<d3d8::SpanMode> modes = {d3d8::SpanMode::Sse2};
        if ((os::ProcessorSimdLevel() >= os::SimdLevel::AVX2)) modes.push_back(d3d8::SpanMode::Avx2);
        if ((os::ProcessorSimdLevel() >= os::SimdLevel::AVX512)) modes.push_back(d3d8::SpanMode::Avx512);
        for (d3d8::SpanMode mode : modes) {
            EXPECT_EQ(Render(c, mode, seed, draw), reference)
                << "seed " << seed << " kernel " << static_cast<int>(mode);
        }
    }

    // The texture is texWidth x texHeight texels, the target targetWidth x targetHeight pixels.
    int texWidth = 16, texHeight = 8, targetWidth = 48, targetHeight = 40;
    // A8R8G8B8 textures: alpha 255 but in about one texel of 40.
    bool mostlyOpaque = false;

    void TearDown() override {
        d3d8::SetSpanMode(d3d8::SpanMode::Auto);
        DeviceFixture::TearDown();
    }

    // Draws the same seeded triangles with the given kernel mode; returns the target's bytes.
    std::vector<uint8_t> Render(const Combo& c, d3d8::SpanMode mode, unsigned seed, const Drawer& draw) {
        d3d8::SetSpanMode(mode);
        IDirect3DTexture8* target = nullptr;
        const UINT width = static_cast<UINT>(targetWidth), height = static_cast<UINT>(targetHeight);
        EXPECT_EQ(device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, c.target, D3DPOOL_DEFAULT, &target),
                  D3D_OK);
        IDirect3DSurface8* level = nullptr;
        target->GetSurfaceLevel(0, &level);
        device->SetRenderTarget(level, nullptr);

        IDirect3DTexture8* tex = nullptr;
        std::mt19937 rng(seed);
        if (c.texture != D3DFMT_UNKNOWN) {
            device->CreateTexture(static_cast<UINT>(texWidth), static_cast<UINT>(texHeight), 1, 0, c.texture,
                                  D3DPOOL_MANAGED, &tex);
            D3DLOCKED_RECT lr;
            tex->LockRect(0, &lr, nullptr, 0);
            auto* bits = static_cast<uint8_t*>(lr.pBits);
            for (int i = 0; i < texHeight * lr.Pitch; ++i) bits[i] = static_cast<uint8_t>(rng());
            for (int i = 0; mostlyOpaque && c.texture == D3DFMT_A8R8G8B8 && i < texHeight * lr.Pitch; i += 4) {
                if (bits[i] % 40 != 0) bits[i + 3] = 0xFF;
            }
            tex->UnlockRect(0);
        }
        device->SetTexture(0, tex);
        device->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, c.colorArg1);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, c.colorArg2);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaArg1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, c.alphaArg2);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, c.filter);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, c.filter);
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, c.address);
        device->SetTextureStageState(0, D3DTSS_ADDRESSV, c.address);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, c.src != 0);
        if (c.src != 0) {
            device->SetRenderState(D3DRS_SRCBLEND, c.src);
            device->SetRenderState(D3DRS_DESTBLEND, c.dst);
        }
        device->SetRenderState(D3DRS_ALPHATESTENABLE, c.alphaFunc != 0);
        device->SetRenderState(D3DRS_ALPHAFUNC, c.alphaFunc);
        device->SetRenderState(D3DRS_ALPHAREF, 0x80);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80402010 | rng(), 1.0f, 0);
        draw(rng);

        IDirect3DSurface8* copy = nullptr;
        device->CreateImageSurface(width, height, c.target, &copy);
        device->CopyRects(level, nullptr, 0, copy, nullptr);
        D3DLOCKED_RECT lr;
        copy->LockRect(&lr, nullptr, 0);
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(lr.pBits),
                                   static_cast<uint8_t*>(lr.pBits) + height * lr.Pitch);
        copy->UnlockRect();
        copy->Release();
        device->SetTexture(0, nullptr);
        if (tex != nullptr) tex->Release();
        IDirect3DSurface8* back = nullptr;
        device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
        device->SetRenderTarget(back, nullptr);
        back->Release();
        level->Release();
        target->Release();
        return bytes;
    }
};

TEST_F(SpanKernels, EveryKernelMatchesTheGeneralPathBitForBit) {
    const Combo combos[] = {
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DTEXF_LINEAR, D3DTADDRESS_WRAP},
        {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG2,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_ONE, D3DBLEND_ONE, D3DTEXF_POINT, D3DTADDRESS_WRAP},
        {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {D3DFMT_A8R8G8B8, D3DFMT_UNKNOWN, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
         D3DTA_DIFFUSE, D3DTA_TEXTURE, 0, 0, D3DTEXF_LINEAR, D3DTADDRESS_WRAP},
        // Targets of other formats go through expanded rows.
        {D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP},
        {D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_ONE, D3DBLEND_ONE, D3DTEXF_POINT, D3DTADDRESS_WRAP},
        {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE,
         D3DTA_DIFFUSE, 0, 0, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        // Any other pair of factors.
        {D3DFMT_X8R8G8B8, D3DFMT_UNKNOWN, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTA_DIFFUSE, D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_DESTALPHA, D3DBLEND_SRCCOLOR, D3DTEXF_LINEAR, D3DTADDRESS_WRAP},
        {D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_INVDESTALPHA, D3DBLEND_INVSRCCOLOR, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_DESTCOLOR, D3DBLEND_ONE, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        // One over zero, drawn as no blend.
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP},
        {D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTEXF_POINT, D3DTADDRESS_WRAP},
        // The source factors that set both (the destination state ignored).
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_DESTCOLOR, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP},
        {D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTA_DIFFUSE, D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, D3DTEXF_POINT, D3DTADDRESS_WRAP},
        // The diffuse colour alone, a texture bound or not.
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG2,
         D3DTA_TEXTURE, D3DTA_CURRENT, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {D3DFMT_A8R8G8B8, D3DFMT_UNKNOWN, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE,
         D3DTA_TEXTURE, D3DTA_CURRENT, 0, 0, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        // The alpha test.
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_POINT, D3DTADDRESS_CLAMP,
         D3DCMP_GREATEREQUAL},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DCMP_LESS},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_ONE, D3DBLEND_ONE, D3DTEXF_POINT, D3DTADDRESS_WRAP, D3DCMP_NOTEQUAL},
        {D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0, D3DTEXF_POINT, D3DTADDRESS_WRAP, D3DCMP_GREATER},
        // Textures of other formats are read through their expansion.
        {D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP},
        {D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_POINT, D3DTADDRESS_WRAP},
        {D3DFMT_A1R5G5B5, D3DFMT_UNKNOWN, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
    };
    const Drawer triangles = [this](std::mt19937& rng) { RandomTriangles(rng); };
    for (size_t i = 0; i < std::size(combos); ++i) Compare(combos[i], static_cast<unsigned>(i + 1), triangles);
}

// Axis-aligned quads whose texels run one to one (or nearly), at whole,
// half and odd sub-pixel offsets, with spans of every length.
TEST_F(SpanKernels, StraightRowsMatchTheGeneralPath) {
    const Combo combos[] = {
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
         D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DBLEND_ONE, D3DBLEND_ONE, D3DTEXF_POINT, D3DTADDRESS_WRAP},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0, D3DTEXF_POINT, D3DTADDRESS_WRAP},
        {D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE,
         D3DTA_DIFFUSE, 0, 0, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        // Bilinear: texel pairs running along a row.
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP},
        {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0, D3DTEXF_LINEAR, D3DTADDRESS_WRAP},
    };
    const Drawer quads = [this](std::mt19937& rng) {
        const float texels = static_cast<float>(texWidth);
        const float offsets[] = {-0.5f, 0.0f, 0.25f, -0.5f + 1.0f / 64, 0.4999f, 0.5f};
        for (int i = 0; i < 24; ++i) {
            const float dx = offsets[rng() % 6], dy = offsets[rng() % 6];
            const float x = static_cast<float>(static_cast<int>(rng() % 40) - 4) + dx;
            const float y = static_cast<float>(rng() % 40) + dy;
            const float w = static_cast<float>(1 + rng() % 44);
            // u advances one texel per pixel from a random start.
            const float u0 =
                static_cast<float>(static_cast<int>(rng() % 24) - 4) / texels + offsets[rng() % 6] / texels;
            const float v0 = static_cast<float>(rng() % 40) / 8.0f;
            const float y2 = y + 1.0f + static_cast<float>(rng() % 3);
            if (i % 4 != 3) {
                DrawQuad(x, y, x + w, y2, rng(), u0, v0, u0 + w / texels, v0);
                continue;
            }
            // A horizontal colour ramp over a straight row.
            const DWORD left = rng(), right = rng();
            const TexVertex ramp[4] = {{x, y, 0, 1, left, u0, v0},
                                       {x + w, y, 0, 1, right, u0 + w / texels, v0},
                                       {x, y2, 0, 1, left, u0, v0},
                                       {x + w, y2, 0, 1, right, u0 + w / texels, v0}};
            device->SetVertexShader(kTexFvf);
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, ramp, sizeof(TexVertex));
        }
    };
    // A narrow texture (clamped and wrapped rows) and one wider than a block of pixels.
    for (int width : {16, 64}) {
        texWidth = width;
        for (size_t i = 0; i < std::size(combos); ++i)
            Compare(combos[i], static_cast<unsigned>(i + 100 + width), quads);
    }
}

// The bilinear states the rotated quads are drawn in: modulated and blended
// over X8R8G8B8 with clamp, selected and added over A8R8G8B8 with wrap, and
// modulated without blending into R5G6B5.
const Combo kBilinearCombos[] = {
    {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE,
     D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP},
    {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
     D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_ONE, D3DBLEND_ONE, D3DTEXF_LINEAR, D3DTADDRESS_WRAP},
    {D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
     D3DTA_DIFFUSE, 0, 0, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP},
};

// Bilinear quads rotated about their centres, texels near one per pixel, at
// random sub-pixel positions and a constant rhw other than 1 (a division per
// coordinate): texel pairs side by side in their rows, but rows changing
// along a span.
TEST_F(SpanKernels, RotatedBilinearQuadsMatchTheGeneralPath) {
    const Drawer quads = [this](std::mt19937& rng) {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < 12; ++i) {
            const float angle = unit(rng) * 6.2831853f, c = std::cos(angle), s = std::sin(angle);
            const float cx = 4.0f + unit(rng) * 40.0f, cy = 4.0f + unit(rng) * 32.0f;
            const float half = 6.0f + unit(rng) * 20.0f, scale = 0.75f + unit(rng) * 0.5f;
            const float rhw = i % 2 == 0 ? 1.0f : 0.2f + unit(rng);
            // The last quad lies far outside the texture (coordinates pinned).
            const float far = i == 11 ? 4.0e5f : 0.0f;
            const float u0 = unit(rng) * 0.5f - 0.1f + far, v0 = unit(rng) * 0.5f - 0.1f - far;
            float du = 2.0f * half * scale / static_cast<float>(texWidth), dv = 2.0f * half * scale / 8.0f;
            if (i == 10) {
                // Mirrored, from just past the last texel centres: the last
                // column and row weighted at the start of the spans.
                du = u0 - 1.0f - 0.3f / static_cast<float>(texWidth);
                dv = v0 - 1.0f - 0.3f / 8.0f;
            }
            const float corners[4][2] = {{-half, -half}, {half, -half}, {-half, half}, {half, half}};
            TexVertex v[4];
            for (int k = 0; k < 4; ++k) {
                const float x = corners[k][0], y = corners[k][1];
                v[k] = TexVertex{cx + x * c - y * s,
                                 cy + x * s + y * c,
                                 0,
                                 rhw,
                                 static_cast<DWORD>(rng()),
                                 (i == 10 ? u0 - du : u0) + (k & 1) * du,
                                 (i == 10 ? v0 - dv : v0) + (k >> 1) * dv};
                v[k].color |= i % 3 == 0 ? 0xFFFFFFFFu : 0x00FFFFFFu;  // constant colour or Gouraud alpha
            }
            if (i % 3 != 2) {
                for (TexVertex& k : v) k.color = v[0].color;
            }
            device->SetVertexShader(kTexFvf);
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TexVertex));
        }
    };
    texWidth = 64;
    for (size_t i = 0; i < std::size(kBilinearCombos); ++i)
        Compare(kBilinearCombos[i], static_cast<unsigned>(i + 300), quads);
}

// Long rotated bilinear spans: several blocks of a row (their offsets worked
// out ahead of their texel reads), drawn repeatedly so the paired texels are
// read, some spans leaving the texture at either side.
TEST_F(SpanKernels, LongBilinearSpansMatchTheGeneralPath) {
    const Drawer quads = [this](std::mt19937& rng) {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < 6; ++i) {
            const float angle = (unit(rng) - 0.5f) * 0.6f, c = std::cos(angle), s = std::sin(angle);
            const float halfW = 150.0f + unit(rng) * 60.0f, halfH = 8.0f + unit(rng) * 10.0f;
            const float rhw = i % 2 == 0 ? 1.0f : 0.3f + unit(rng);
            // Texel rows and columns from just before the texture to just past it.
            const float u0 = unit(rng) * 0.2f - 0.1f, v0 = unit(rng) * 0.2f - 0.1f;
            const float du = i == 5 ? -1.0f : 0.8f + unit(rng) * 0.3f, dv = 0.6f + unit(rng) * 0.5f;
            const float corners[4][2] = {{-halfW, -halfH}, {halfW, -halfH}, {-halfW, halfH}, {halfW, halfH}};
            TexVertex v[4];
            for (int k = 0; k < 4; ++k) {
                const float x = corners[k][0], y = corners[k][1];
                v[k] = TexVertex{200.0f + x * c - y * s,
                                 20.0f + x * s + y * c,
                                 0,
                                 rhw,
                                 static_cast<DWORD>(rng()) | 0xFF000000u,
                                 (i == 5 ? 1.0f - u0 : u0) + (k & 1) * du,
                                 v0 + (k >> 1) * dv};
            }
            if (i % 3 != 2) {
                for (TexVertex& k : v) k.color = v[0].color;  // constant colour, else Gouraud
            }
            device->SetVertexShader(kTexFvf);
            for (int again = 0; again < 2; ++again)
                device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TexVertex));
        }
    };
    texWidth = 256;
    texHeight = 32;
    targetWidth = 400;
    for (size_t i = 0; i < std::size(kBilinearCombos); ++i)
        Compare(kBilinearCombos[i], static_cast<unsigned>(i + 500), quads);
}

// Tall rotated bilinear quads and triangles drawn twice over themselves
// (both triangles' pieces in every row): many rows, short rows at the
// corners, footprints leaving the texture, Gouraud diffuse, the paired
// texels read.
TEST_F(SpanKernels, TallBilinearQuadsMatchTheGeneralPath) {
    const Drawer quads = [this](std::mt19937& rng) {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        device->SetVertexShader(kTexFvf);
        for (int i = 0; i < 6; ++i) {
            const float angle = unit(rng) * 6.2831853f;
            const float half = 40.0f + unit(rng) * 40.0f, u0 = unit(rng) * 0.4f - 0.2f, v0 = unit(rng) * 0.4f - 0.2f;
            const float du = 0.8f + unit(rng) * 0.4f, dv = 0.8f + unit(rng) * 0.4f;
            DWORD colors[4];
            for (DWORD& color : colors) color = static_cast<DWORD>(rng()) | 0x80000000u;
            TexVertex v[4];
            MakeTurnedSquare({60.0f, 75.0f, half, angle, 1.0f, u0, v0, du, dv}, colors, v);
            if (i % 3 != 2) {
                for (TexVertex& k : v) k.color = v[0].color;  // constant colour, else Gouraud
            }
            for (int again = 0; again < 2; ++again) {
                if (i % 2 == 0) {
                    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TexVertex));
                    continue;
                }
                const TexVertex twice[6] = {v[0], v[1], v[2], v[0], v[1], v[2]};
                device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, twice, sizeof(TexVertex));
            }
        }
    };
    texWidth = 64;
    texHeight = 64;
    targetWidth = 128;
    targetHeight = 150;
    for (size_t i = 0; i < std::size(kBilinearCombos); ++i)
        Compare(kBilinearCombos[i], static_cast<unsigned>(i + 700), quads);
}

// Rotated and scaled bilinear quads whose texture is rewritten through a
// lock before every draw (as a movie's frames are), so that no paired copy
// of its texels ever serves: the footprints are read from the texture's own
// rows, across every edge (clamped or wrapped), up to the last texel of the
// image's allocation.
TEST_F(SpanKernels, RewrittenTextureBilinearQuadsMatchTheGeneralPath) {
    const Drawer quads = [this](std::mt19937& rng) {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        device->SetVertexShader(kTexFvf);
        IDirect3DTexture8* tex = nullptr;
        device->GetTexture(0, reinterpret_cast<IDirect3DBaseTexture8**>(&tex));
        ASSERT_NE(tex, nullptr);
        for (int i = 0; i < 8; ++i) {
            D3DLOCKED_RECT lr;
            ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
            for (int k = 0; k < texHeight * lr.Pitch; ++k)
                static_cast<uint8_t*>(lr.pBits)[k] = static_cast<uint8_t>(rng());
            tex->UnlockRect(0);
            // Every other quad nearly upright: whole registers along the last
            // rows and columns, reaching past them.
            const float angle = i % 2 == 0 ? unit(rng) * 0.04f - 0.02f : unit(rng) * 6.2831853f;
            const float scale = 0.5f + unit(rng) * 1.5f, half = 30.0f + unit(rng) * 20.0f;
            // From a little before the texture to a little past it.
            const float u0 = unit(rng) * 0.2f - 0.15f, v0 = unit(rng) * 0.2f - 0.15f;
            const float du = 1.1f + unit(rng) * 0.2f, dv = 1.1f + unit(rng) * 0.2f;
            const DWORD color = static_cast<DWORD>(rng()) | 0x80000000u;
            const DWORD colors[4] = {color, color, color, color};
            TexVertex v[4];
            MakeTurnedSquare({48.0f, 40.0f, half * scale, angle, i % 4 == 3 ? 0.6f : 1.0f, u0, v0, du, dv}, colors, v);
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TexVertex));
        }
        tex->Release();
    };
    targetWidth = 96;
    targetHeight = 80;
    const int sizes[][2] = {{64, 32}, {32, 64}, {2, 2}};
    for (const auto& size : sizes) {
        texWidth = size[0];
        texHeight = size[1];
        for (size_t i = 0; i < std::size(kBilinearCombos); ++i)
            Compare(kBilinearCombos[i], static_cast<unsigned>(i + 850 + 10 * size[0]), quads);
    }
}

// Axis-aligned bilinear quads enlarged up to four times (a register's
// footprints within a few texels of one another), some mirrored, some with
// a constant rhw other than 1, running up to and past the texture's last
// column and row, so that the texels read nearest the end of the image
// are its last.
TEST_F(SpanKernels, EnlargedBilinearQuadsMatchTheGeneralPath) {
    const Drawer quads = [this](std::mt19937& rng) {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        device->SetVertexShader(kTexFvf);
        for (int i = 0; i < 12; ++i) {
            const float scale = 1.0f + unit(rng) * 3.0f, rhw = i % 3 == 2 ? 0.5f + unit(rng) : 1.0f;
            const float w = static_cast<float>(texWidth) * scale * (0.3f + unit(rng) * 0.8f);
            const float h = 1.0f + unit(rng) * 30.0f, x = unit(rng) * 40.0f - 8.0f, y = unit(rng) * 40.0f - 4.0f;
            // Texels to the right and bottom edges (and a little past them) or from a random start.
            const float du = w / scale / static_cast<float>(texWidth), dv = h / scale / static_cast<float>(texHeight);
            const float u1 = i % 2 == 0 ? 1.0f + unit(rng) * 0.05f : unit(rng) + du, u0 = u1 - du;
            const float v1 = i % 4 < 2 ? 1.0f + unit(rng) * 0.05f : unit(rng) + dv, v0 = v1 - dv;
            const DWORD color = static_cast<DWORD>(rng()) | 0x80000000u;
            const bool mirrored = i % 5 == 4;
            const TexVertex v[4] = {{x, y, 0, rhw, color, mirrored ? u1 : u0, v0},
                                    {x + w, y, 0, rhw, color, mirrored ? u0 : u1, v0},
                                    {x, y + h, 0, rhw, color, mirrored ? u1 : u0, v1},
                                    {x + w, y + h, 0, rhw, color, mirrored ? u0 : u1, v1}};
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TexVertex));
        }
    };
    texWidth = 32;
    texHeight = 16;
    targetWidth = 160;
    targetHeight = 48;
    for (size_t i = 0; i < std::size(kBilinearCombos); ++i)
        Compare(kBilinearCombos[i], static_cast<unsigned>(i + 800), quads);
}

// Upright quads without perspective, point-sampled and bilinear, whose rows
// share their columns (and bilinear ones their columns' horizontal steps):
// enlarged and shrunk by whole and odd factors along either side, mirrored,
// from before the texture's first texel to past its last (clamped and
// wrapped), far outside it, one to a few pixels wide or tall, at whole, half
// and random pixel positions, and wider than the kernel's band of columns.
TEST_F(SpanKernels, UprightRectanglesMatchTheGeneralPath) {
    struct Case {
        int texWidth, texHeight, targetWidth, targetHeight;
    };
    const Case cases[] = {{32, 16, 96, 64}, {30, 20, 96, 64}, {64, 8, 1100, 24}};
    std::vector<Combo> combos(std::begin(kBilinearCombos), std::end(kBilinearCombos));
    for (const DWORD address : {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP}) {
        combos.push_back(Combo{D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT,
                               D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                               D3DTEXF_POINT, address});
    }
    const Drawer quads = [this](std::mt19937& rng) {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        // About one texel a pixel: the columns run one to one, drifting too
        // far for the straight rows' proof or not.
        const float scales[] = {8.0f, 3.0f, 2.0f, 1.37f, 1.0f, 1.0f + 1e-6f, 1.0f - 3e-7f, 0.5f, 0.3f};
        const float texels = static_cast<float>(texWidth), rows = static_cast<float>(texHeight);
        const float pixels = static_cast<float>(targetWidth), lines = static_cast<float>(targetHeight);
        for (int i = 0; i < 30; ++i) {
            const float sx = scales[rng() % std::size(scales)], sy = scales[rng() % std::size(scales)];
            const float fraction = i % 3 == 0 ? 0.0f : i % 3 == 1 ? 0.5f : unit(rng);
            float x = std::floor(unit(rng) * pixels * 0.8f) - 2.0f + fraction,
                  y = std::floor(unit(rng) * lines * 0.8f) - 2.0f + fraction;
            float w = 1.0f + std::floor(unit(rng) * pixels * 0.5f), h = 1.0f + std::floor(unit(rng) * lines * 0.5f);
            if (i % 5 == 3) w = static_cast<float>(1 + rng() % 3);
            if (i % 7 == 5) h = static_cast<float>(2 + rng() % 3);
            if (i % 6 == 4) x = -3.0f, w = pixels + 6.0f;  // every column, more than a band on the widest target
            const float du = w / sx / texels, dv = h / sy / rows;
            // From before the first texel, inside, or far outside (pinned).
            float u0 = i % 4 == 0 ? -0.3f * unit(rng) : unit(rng) * 0.7f,
                  v0 = i % 4 == 1 ? -0.3f * unit(rng) : unit(rng) * 0.7f;
            if (i == 29) u0 = 3.0e7f, v0 = -1.0e9f;
            const bool mirrorU = i % 5 == 2, mirrorV = i % 8 == 6;
            const float ua = mirrorU ? u0 + du : u0, ub = mirrorU ? u0 : u0 + du;
            const float va = mirrorV ? v0 + dv : v0, vb = mirrorV ? v0 : v0 + dv;
            DrawQuad(x, y, x + w, y + h, static_cast<DWORD>(rng()) | (i % 2 == 0 ? 0xFF000000u : 0x40000000u), ua, va,
                     ub, vb);
        }
    };
    for (const Case& k : cases) {
        texWidth = k.texWidth;
        texHeight = k.texHeight;
        targetWidth = k.targetWidth;
        targetHeight = k.targetHeight;
        for (size_t i = 0; i < std::size(combos); ++i) {
            // Wrapping takes sides of powers of two.
            if (combos[i].address == D3DTADDRESS_WRAP && (texWidth & (texWidth - 1)) != 0) continue;
            Compare(combos[i], static_cast<unsigned>(3000 + 10 * (&k - cases) + i), quads);
        }
    }
}

// Point samples far from the texture: coordinates beyond 2^30 texels (pinned
// there), clamped and wrapped, short and long spans, some quads mirrored.
TEST_F(SpanKernels, FarPointSamplesMatchTheGeneralPath) {
    const Combo combos[] = {
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0, D3DTEXF_POINT, D3DTADDRESS_WRAP},
    };
    const Drawer quads = [this](std::mt19937& rng) {
        const float reaches[] = {3.0e7f, -3.0e7f, 1.0e9f, -1.0e9f, 1.5f, -0.5f};
        for (int i = 0; i < 12; ++i) {
            const float x = static_cast<float>(rng() % 40) - 4.0f, y = static_cast<float>(rng() % 36);
            const float w = static_cast<float>(1 + rng() % 44), h = static_cast<float>(1 + rng() % 6);
            const float u1 = reaches[rng() % 6], v1 = reaches[rng() % 6], u2 = reaches[rng() % 6],
                        v2 = reaches[rng() % 6];
            DrawQuad(x, y, x + w, y + h, static_cast<DWORD>(rng()) | 0xFF000000u, u1, v1, u2, v2);
        }
    };
    for (size_t i = 0; i < std::size(combos); ++i) Compare(combos[i], static_cast<unsigned>(i + 900), quads);
}

// Tall strips a few pixels wide, as a wave draws a picture: runs of rows
// drawn together, their texels one to one (at whole and sub-pixel offsets,
// some just off a whole texel), Gouraud strips and overlapping strips,
// spans of one pixel to more than a register.
TEST_F(SpanKernels, NarrowTallStripsMatchTheGeneralPath) {
    const Combo combos[] = {
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0, D3DTEXF_POINT, D3DTADDRESS_WRAP},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_DESTALPHA, D3DBLEND_SRCCOLOR, D3DTEXF_POINT, D3DTADDRESS_CLAMP,
         D3DCMP_GREATER},
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP},
        {D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
    };
    const Drawer strips = [this](std::mt19937& rng) {
        const float texels = static_cast<float>(texWidth), rows = static_cast<float>(texHeight);
        const float offsets[] = {-0.5f, 0.0f, 0.25f, -0.5f + 1.0f / 64, 0.5f};
        const float widths[] = {1, 2, 3, 4, 4, 5, 7, 9, 17};
        device->SetVertexShader(kTexFvf);
        for (int i = 0; i < 40; ++i) {
            const float x = static_cast<float>(static_cast<int>(rng() % 44) - 2) + offsets[rng() % 5];
            const float y = static_cast<float>(static_cast<int>(rng() % 30) - 10) + offsets[rng() % 5];
            const float w = widths[rng() % 9], h = static_cast<float>(20 + rng() % 140);
            // u one texel a pixel (sometimes a hair off), v one row a pixel.
            const float u0 =
                (static_cast<float>(rng() % 32) + x + offsets[rng() % 5]) / texels + (i % 7 == 6 ? 1e-7f : 0.0f);
            const float v0 = static_cast<float>(rng() % 16) / rows;
            const DWORD color = static_cast<DWORD>(rng()) | (i % 3 == 0 ? 0x00FFFFFFu : 0u);
            TexVertex v[4] = {{x, y, 0, 1, color, u0, v0},
                              {x + w, y, 0, 1, color, u0 + w / texels, v0},
                              {x, y + h, 0, 1, color, u0, v0 + h / rows},
                              {x + w, y + h, 0, 1, color, u0 + w / texels, v0 + h / rows}};
            if (i % 5 == 4) v[3].color = static_cast<DWORD>(rng());  // Gouraud
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TexVertex));
        }
    };
    texWidth = 128;
    texHeight = 256;
    targetWidth = 48;
    targetHeight = 150;
    for (size_t i = 0; i < std::size(combos); ++i) Compare(combos[i], static_cast<unsigned>(i + 1000), strips);
}

// Narrow strips blended by their alpha where the texels are opaque (a
// texture without alpha, or one with alpha 255 in nearly every texel): the
// diffuse alpha alone then sets the blend, the colour white, opaque, or
// neither; targets with and without alpha.
TEST_F(SpanKernels, OpaqueTexelsBlendedByAlphaMatchTheGeneralPath) {
    const D3DFORMAT targets[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    const D3DFORMAT textures[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    const DWORD colors[] = {0xFFFFFFFFu, 0x80FFFFFFu, 0x00FFFFFFu, 0x01FFFFFFu, 0xFEFFFFFFu, 0x80FF8040u, 0xFFFFFF7Fu};
    const Drawer strips = [this, &colors](std::mt19937& rng) {
        const float texels = static_cast<float>(texWidth), rows = static_cast<float>(texHeight);
        const float widths[] = {1, 2, 3, 4, 4, 4, 5, 8, 12};
        device->SetVertexShader(kTexFvf);
        float x = 0.0f;
        for (int i = 0; x < static_cast<float>(targetWidth); ++i) {
            const float w = widths[rng() % std::size(widths)],
                        y = static_cast<float>(static_cast<int>(rng() % 20) - 10);
            const float h = static_cast<float>(60 + rng() % 100), u0 = static_cast<float>(rng() % 64) / texels;
            const float v0 = static_cast<float>(rng() % 32) / rows;
            const DWORD color = colors[i % std::size(colors)];
            const TexVertex v[4] = {{x, y, 0, 1, color, u0, v0},
                                    {x + w, y, 0, 1, color, u0 + w / texels, v0},
                                    {x, y + h, 0, 1, color, u0, v0 + h / rows},
                                    {x + w, y + h, 0, 1, color, u0 + w / texels, v0 + h / rows}};
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TexVertex));
            // Every other strip drawn again over itself.
            if (i % 2 == 1) device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TexVertex));
            x += w;
        }
    };
    texWidth = 128;
    texHeight = 256;
    targetWidth = 96;
    targetHeight = 150;
    mostlyOpaque = true;
    unsigned seed = 3000;
    for (D3DFORMAT target : targets) {
        for (D3DFORMAT texture : textures) {
            const Combo c{target,          texture,          D3DTOP_MODULATE, D3DTA_TEXTURE,     D3DTA_CURRENT,
                          D3DTOP_MODULATE, D3DTA_TEXTURE,    D3DTA_DIFFUSE,   D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                          D3DTEXF_POINT,   D3DTADDRESS_CLAMP};
            Compare(c, seed++, strips);
        }
    }
}

// Quads over texels opaque but in about one of 40, as a picture is shrunk
// to a quarter and stretched back: upright ones four and three times larger
// and smaller, at half and whole pixel positions, some reaching past the
// texture's last texel, and a few turned a little; blended by their alpha
// with a white colour (opaque, half, nearly opaque or clear) or a tinted
// one, not blended, and added; targets and textures with and without alpha,
// clamped and wrapped.  Registers of opaque texels and others meet in every
// row, and the spans end in whole registers and in ragged ones.
TEST_F(SpanKernels, MostlyOpaqueRectanglesMatchTheGeneralPath) {
    const DWORD colors[] = {0xFFFFFFFFu, 0x80FFFFFFu, 0xFEFFFFFFu, 0xFFFF8040u, 0x00FFFFFFu};
    const Drawer quads = [this, &colors](std::mt19937& rng) {
        const float texels = static_cast<float>(texWidth), rows = static_cast<float>(texHeight);
        const float scales[] = {4.0f, 0.25f, 3.0f, 1.0f / 3.0f, 4.0f, 2.5f};
        for (int i = 0; i < 12; ++i) {
            const float scale = scales[i % std::size(scales)];
            const DWORD color = colors[rng() % std::size(colors)];
            // The whole target from its corner, or texels from a random one at a random place.
            const bool whole = i % 6 == 0;
            const float x = whole ? 0.0f : static_cast<float>(rng() % 40) + (i % 2 == 0 ? 0.5f : 0.0f);
            const float y = whole ? 0.0f : static_cast<float>(rng() % 30);
            const float w = whole ? static_cast<float>(targetWidth) : static_cast<float>(9 + rng() % 150);
            const float h = whole ? static_cast<float>(targetHeight) : static_cast<float>(5 + rng() % 100);
            const float u0 = whole ? 0.0f : static_cast<float>(rng() % 24) / texels;
            const float v0 = whole ? 0.0f : static_cast<float>(rng() % 24) / rows;
            const float du = w / scale / texels, dv = h / scale / rows;
            if (i % 4 == 3) {
                const DWORD corners[4] = {color, color, color, color};
                TexVertex v[4];
                MakeTurnedSquare(
                    TurnedSquare{x + w / 2, y + h / 2, h / 2, 0.05f * static_cast<float>(i), 1.0f, u0, v0, du, dv},
                    corners, v);
                device->SetVertexShader(kTexFvf);
                device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TexVertex));
                continue;
            }
            DrawQuad(x - 0.5f, y - 0.5f, x + w - 0.5f, y + h - 0.5f, color, u0, v0, u0 + du, v0 + dv);
        }
    };
    struct Blend {
        DWORD src, dst;
    };
    const Blend blends[] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {0, 0}, {D3DBLEND_ONE, D3DBLEND_ONE}};
    std::vector<Combo> combos;
    for (const D3DFORMAT target : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}) {
        for (const D3DFORMAT texture : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
            for (const Blend& b : blends) {
                const DWORD address = combos.size() % 4 == 1 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
                combos.push_back(Combo{target, texture, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
                                       D3DTA_TEXTURE, D3DTA_DIFFUSE, b.src, b.dst, D3DTEXF_LINEAR, address});
            }
        }
    }
    texWidth = 64;
    texHeight = 64;
    targetWidth = 200;
    targetHeight = 150;
    mostlyOpaque = true;
    for (size_t i = 0; i < combos.size(); ++i) Compare(combos[i], static_cast<unsigned>(5000 + i), quads);
}

// Tall strips whose rows read the texel rows one after the other, as a wave
// draws a picture: a rectangle's rows may step from texel row to texel row
// where every row provably reads the next one.  Strips clipped at the
// target's top and bottom, reaching above and below the texture (clamped,
// wrapped), on and near texel row edges, with v a hair more or less than
// one row a pixel (a drift crossing a texel edge part way down), upside
// down, on a texture of a height that is not a power of two.
TEST_F(SpanKernels, SteppedStripRowsMatchTheGeneralPath) {
    struct Case {
        D3DFORMAT target, texture;
        DWORD src, dst, address;
        int height;  // texels
    };
    const Case cases[] = {
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTADDRESS_CLAMP, 150},
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTADDRESS_CLAMP, 600},
        {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, 0, 0, D3DTADDRESS_WRAP, 128},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DBLEND_ONE, D3DBLEND_ONE, D3DTADDRESS_CLAMP, 256},
    };
    // Where a strip's top lies against the pixel rows, and where its first
    // texel row starts against that top (the first pixel centre half a row
    // below): each pair of them once, side by side, for one scale of v.
    const float tops[] = {-30.0f, -0.5f, 0.0f, 0.25f, 0.5f, 7.0f, 100.0f};
    const float starts[] = {0.0f, 0.5f, 1e-5f, -1e-5f, 2e-4f, 1e-3f, -1e-3f, 1.0f / 3};
    const float firstRows[] = {0, 3, 17, -5, -1, 40};
    const float scales[] = {1.0f, 1.0f + 1e-5f, 1.0f - 1e-5f, 1.0f + 3e-7f, 1.0f - 3e-7f, -1.0f};
    const auto strips = [&](float scale) {
        return [this, scale, &tops, &starts, &firstRows](std::mt19937& rng) {
            const float texels = static_cast<float>(texWidth), rows = static_cast<float>(texHeight);
            device->SetVertexShader(kTexFvf);
            for (size_t i = 0; i < std::size(tops) * std::size(starts); ++i) {
                const float x = static_cast<float>(4 * i), y = tops[i % std::size(tops)];
                const float start = starts[i / std::size(tops)], h = static_cast<float>(40 + rng() % 160);
                float first = firstRows[rng() % std::size(firstRows)] + start;
                if (i % 9 == 8) first = rows - h + start;  // ends on the last row
                if (i % 9 == 7) first = rows - 20.0f;      // runs past the last row
                const float v0 = (first + (scale < 0 ? h : 0.0f)) / rows, v1 = v0 + scale * h / rows;
                const float u0 = static_cast<float>(rng() % 64) / texels, u1 = u0 + 4.0f / texels;
                const DWORD color = static_cast<DWORD>(rng()) | 0x00FFFFFFu;
                const TexVertex v[4] = {{x, y, 0, 1, color, u0, v0},
                                        {x + 4, y, 0, 1, color, u1, v0},
                                        {x, y + h, 0, 1, color, u0, v1},
                                        {x + 4, y + h, 0, 1, color, u1, v1}};
                device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TexVertex));
            }
        };
    };
    texWidth = 128;
    targetWidth = static_cast<int>(4 * std::size(tops) * std::size(starts));
    targetHeight = 150;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        texHeight = k.height;
        const Combo c{k.target,      k.texture,     D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
                      D3DTA_TEXTURE, D3DTA_DIFFUSE, k.src,           k.dst,         D3DTEXF_POINT, k.address};
        for (size_t s = 0; s < std::size(scales); ++s) {
            Compare(c, static_cast<unsigned>(2000 + 10 * i + s), strips(scales[s]));
        }
    }
}

// Narrow strips drawn many to a call (a triangle list of quads), which the
// kernels draw a band of rows across them all at a time: strips side by side
// at different heights and colours, later strips over earlier ones of the
// same call, more strips than are drawn together, and calls where one strip
// does not read its texels straight (scaled) or a lone triangle comes between
// two strips.
TEST_F(SpanKernels, StripListsMatchTheGeneralPath) {
    const Combo combos[] = {
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0, D3DTEXF_POINT, D3DTADDRESS_WRAP},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_ONE, D3DBLEND_ONE, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
    };
    enum class Odd { None, Scaled, Triangle };
    struct Call {
        int strips;
        bool over;  // strips start again at the left, over those before them
        Odd odd;    // in the middle of the call
    };
    const Call calls[] = {{12, false, Odd::None}, {40, true, Odd::None},     {2, false, Odd::None},
                          {9, true, Odd::Scaled}, {20, true, Odd::Triangle}, {17, false, Odd::None}};
    const Drawer lists = [&](std::mt19937& rng) {
        const float texels = static_cast<float>(texWidth), rows = static_cast<float>(texHeight);
        const float offsets[] = {-0.5f, 0.0f, 0.25f, 0.5f};
        const float widths[] = {1, 2, 3, 4, 4, 4, 5};
        const float scales[] = {1.0f, 1.0f + 1e-5f, 1.0f - 3e-7f};
        device->SetVertexShader(kTexFvf);
        for (const Call& call : calls) {
            std::vector<TexVertex> list;
            float x = call.over ? 0.0f : 1.5f;
            for (int k = 0; k < call.strips; ++k) {
                const float w = widths[rng() % std::size(widths)], h = static_cast<float>(30 + rng() % 150);
                const float y = static_cast<float>(static_cast<int>(rng() % 40) - 20) + offsets[rng() % 4];
                const float xk = x + offsets[rng() % 4];
                x = x + w > static_cast<float>(targetWidth) ? 0.0f : x + w;
                const bool scaled = call.odd == Odd::Scaled && k == call.strips / 2;
                // Pixel centres on texel centres, or a quarter texel off them.
                const float u0 = (static_cast<float>(rng() % 32) + xk + (k % 2 == 0 ? 0.5f : 0.25f)) / texels;
                const float u1 = u0 + (scaled ? 1.5f : 1.0f) * w / texels;
                const float v0 = (static_cast<float>(rng() % 40) + offsets[rng() % 4]) / rows;
                const float v1 = v0 + scales[rng() % std::size(scales)] * h / rows;
                const DWORD color = static_cast<DWORD>(rng()) | (k % 3 == 0 ? 0x00FFFFFFu : 0u);
                const TexVertex a{xk, y, 0, 1, color, u0, v0}, b{xk + w, y, 0, 1, color, u1, v0},
                    c{xk, y + h, 0, 1, color, u0, v1}, d{xk + w, y + h, 0, 1, color, u1, v1};
                list.insert(list.end(), {a, b, c, c, b, d});
                if (call.odd == Odd::Triangle && k == call.strips / 2) {
                    const DWORD tint = static_cast<DWORD>(rng());
                    list.insert(list.end(), {TexVertex{0, 20, 0, 1, tint, 0, 0}, TexVertex{60, 40, 0, 1, tint, 1, 0},
                                             TexVertex{10, 120, 0, 1, tint, 0, 1}});
                }
            }
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(list.size() / 3), list.data(),
                                    sizeof(TexVertex));
        }
    };
    texWidth = 128;
    texHeight = 256;
    targetWidth = 64;
    targetHeight = 150;
    for (size_t i = 0; i < std::size(combos); ++i) Compare(combos[i], static_cast<unsigned>(i + 3000), lists);
}

// Triangles a kernel draws two at a time when they share their planes: quads
// as lists in either order, one triangle drawn twice over itself (blended),
// a fan, and pairs whose planes differ in one vertex's colour or coordinate.
TEST_F(SpanKernels, TrianglePairsMatchTheGeneralPath) {
    const Combo combos[] = {
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_ONE, D3DBLEND_ONE, D3DTEXF_LINEAR, D3DTADDRESS_WRAP},
        {D3DFMT_R5G6B5, D3DFMT_UNKNOWN, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
         D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
    };
    const Drawer pairs = [this](std::mt19937& rng) {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        device->SetVertexShader(kTexFvf);
        for (int i = 0; i < 16; ++i) {
            const float x1 = unit(rng) * 40.0f - 4.0f, y1 = unit(rng) * 32.0f - 4.0f;
            const float x2 = x1 + 1.0f + unit(rng) * 30.0f, y2 = y1 + 1.0f + unit(rng) * 24.0f;
            const float u1 = unit(rng) - 0.5f, v1 = unit(rng) - 0.5f, u2 = u1 + unit(rng) * 2.0f,
                        v2 = v1 + unit(rng) * 2.0f;
            const DWORD color = static_cast<DWORD>(rng()) | (i % 2 == 0 ? 0x00FFFFFFu : 0u);
            const TexVertex a{x1, y1, 0, 1, color, u1, v1}, b{x2, y1, 0, 1, color, u2, v1},
                c{x1, y2, 0, 1, color, u1, v2};
            TexVertex d{x2, y2, 0, 1, color, u2, v2};
            if (i % 4 == 3) d.color ^= 0x01000000u;  // planes differ: drawn apart
            if (i % 8 == 7) d.u += 1.0f / 64;
            switch (i % 3) {
                case 0: {
                    const TexVertex list[6] = {a, b, c, c, b, d};
                    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, list, sizeof(TexVertex));
                    break;
                }
                case 1: {
                    // The right-hand triangle first, then the same triangle again over it.
                    const TexVertex list[9] = {d, c, b, b, c, a, b, c, a};
                    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 3, list, sizeof(TexVertex));
                    break;
                }
                default: {
                    const TexVertex fan[4] = {a, b, d, c};
                    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, fan, sizeof(TexVertex));
                    break;
                }
            }
        }
    };
    for (size_t i = 0; i < std::size(combos); ++i) Compare(combos[i], static_cast<unsigned>(i + 400), pairs);
}

// The AVX2 and AVX-512 kernels read bilinear footprints from a paired copy of a
// texture's texels, made on a second draw of unchanged texels.  Every way of
// writing the texture must retire that copy: draw twice (the copy is made
// and read), write the texture, draw again, and compare with the general
// path.
class PairedTexels : public SpanKernels {
protected:
    static constexpr UINT kTexW = 64, kTexH = 48;  // the back buffer's size, for GetFrontBuffer

    // Fills level 0 (any pool) from an image surface.
    void Fill(IDirect3DTexture8* tex, uint32_t seed) {
        IDirect3DSurface8* image = nullptr;
        ASSERT_EQ(device->CreateImageSurface(kTexW, kTexH, D3DFMT_A8R8G8B8, &image), D3D_OK);
        Randomize(image, seed);
        IDirect3DSurface8* level = nullptr;
        tex->GetSurfaceLevel(0, &level);
        EXPECT_EQ(device->CopyRects(image, nullptr, 0, level, nullptr), D3D_OK);
        level->Release();
        image->Release();
    }

    static void Randomize(IDirect3DSurface8* surface, uint32_t seed) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(surface->LockRect(&lr, nullptr, 0), D3D_OK);
        std::mt19937 rng(seed);
        for (UINT y = 0; y < kTexH; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
            for (UINT x = 0; x < kTexW; ++x) row[x] = static_cast<uint32_t>(rng());
        }
        surface->UnlockRect();
    }

    // Draws into `tex` as the render target, then puts the back buffer back.
    void IntoTarget(IDirect3DTexture8* tex, const std::function<void()>& draw) {
        IDirect3DSurface8* level = nullptr;
        IDirect3DSurface8* back = nullptr;
        tex->GetSurfaceLevel(0, &level);
        device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
        device->SetRenderTarget(level, nullptr);
        draw();
        device->SetRenderTarget(back, nullptr);
        back->Release();
        level->Release();
    }

    // A bilinear, blended quad rotated by 30 degrees whose footprints lie inside the texture.
    std::vector<uint32_t> Frame() {
        Clear(0xFF203040);
        const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
        const float corners[4][2] = {{-20, -14}, {20, -14}, {-20, 14}, {20, 14}};
        TexVertex v[4];
        for (int k = 0; k < 4; ++k) {
            const float x = corners[k][0], y = corners[k][1];
            v[k] = TexVertex{32 + x * c - y * s,    24 + x * s + y * c,    0, 1, 0xC0FFFFFF,
                             0.1f + 0.8f * (k & 1), 0.1f + 0.8f * (k >> 1)};
        }
        device->SetVertexShader(kTexFvf);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TexVertex)), D3D_OK);
        return BackPixels();
    }
};

TEST_F(PairedTexels, EveryWriteToTheTextureIsSeenByTheNextDraw) {
    if (!(os::ProcessorSimdLevel() >= os::SimdLevel::AVX2))
        GTEST_SKIP() << "the paired texels are read by the AVX2 and AVX-512 kernels only";
    std::vector<d3d8::SpanMode> modes = {d3d8::SpanMode::Avx2};
    if (os::ProcessorSimdLevel() >= os::SimdLevel::AVX512) modes.push_back(d3d8::SpanMode::Avx512);
    struct Case {
        const char* path;
        bool target;  // a default-pool render-target texture
        std::function<void(IDirect3DTexture8*)> write;
    };
    const Case cases[] = {
        {"LockRect", false,
         [](IDirect3DTexture8* t) {
             D3DLOCKED_RECT lr;
             ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
             static_cast<uint32_t*>(lr.pBits)[kTexW * 20 + 30] ^= 0x00FFFFFF;  // one texel in the middle
             t->UnlockRect(0);
         }},
        {"the level's LockRect", false,
         [](IDirect3DTexture8* t) {
             IDirect3DSurface8* level = nullptr;
             t->GetSurfaceLevel(0, &level);
             Randomize(level, 7);
             level->Release();
         }},
        {"CopyRects", true, [this](IDirect3DTexture8* t) { Fill(t, 8); }},
        {"Clear", true, [this](IDirect3DTexture8* t) { IntoTarget(t, [this] { Clear(0x80FF8040); }); }},
        {"drawing into it", true,
         [this](IDirect3DTexture8* t) {
             IntoTarget(t, [this] {
                 device->SetTexture(0, nullptr);
                 DrawQuad(-0.5f, -0.5f, 40.5f, 30.5f, 0x60A0C0E0);
             });
         }},
        {"GetFrontBuffer", false,
         [this](IDirect3DTexture8* t) {
             ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
             IDirect3DSurface8* level = nullptr;
             t->GetSurfaceLevel(0, &level);
             EXPECT_EQ(device->GetFrontBuffer(level), D3D_OK);
             level->Release();
         }},
    };
    UseStage0(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (const Case& c : cases) {
        for (d3d8::SpanMode mode : modes) {
            IDirect3DTexture8* tex = nullptr;
            ASSERT_EQ(device->CreateTexture(kTexW, kTexH, 1, c.target ? D3DUSAGE_RENDERTARGET : 0, D3DFMT_A8R8G8B8,
                                            c.target ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &tex),
                      D3D_OK);
            Fill(tex, 5);
            d3d8::SetSpanMode(mode);
            device->SetTexture(0, tex);
            Frame();
            const auto before = Frame();
            c.write(tex);
            device->SetTexture(0, tex);
            const auto drawn = Frame(), again = Frame();
            d3d8::SetSpanMode(d3d8::SpanMode::General);
            const auto expected = Frame();
            EXPECT_NE(expected, before) << c.path << " changed nothing";
            EXPECT_EQ(drawn, expected) << "after " << c.path << " at level " << static_cast<int>(mode);
            EXPECT_EQ(again, expected) << "after " << c.path << ", drawn twice, at level " << static_cast<int>(mode);
            device->SetTexture(0, nullptr);
            tex->Release();
        }
    }
}

}  // namespace
}  // namespace d3d8test
