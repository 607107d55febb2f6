// The pipeline around pixel programs: block inputs interpolated for what a
// program reads, its colours tested, blended and written by the span
// kernels' colour step, one colour for a program reading nothing, and the
// two halves of a quad drawn as one span.  Every kernel the processor has,
// with the compiled programs, against the general path drawing through the
// reference interpreter, byte for byte.
#include <cmath>
#include <random>

#include "ShaderFixture.h"
#include "platform/d3d8/ShaderCompilers.h"
#include "platform/d3d8/SpanKernel.h"
#include "platform/d3d8/PixelProgram.h"
#include "platform/os/Cpu.h"

namespace d3d8test {
namespace {

constexpr UINT kW = 150, kH = 9;  // rows of two blocks of 64 pixels and a partial one

enum class Rhw { Unit, Constant, Perspective };

struct Case {
    const char* program;
    D3DFORMAT target = D3DFMT_A8R8G8B8;
    DWORD src = D3DBLEND_SRCALPHA, dst = D3DBLEND_INVSRCALPHA;  // src 0: no blending
    DWORD op = D3DBLENDOP_ADD;
    DWORD alphaFunc = 0;  // 0: no alpha test
    Rhw rhw = Rhw::Unit;
    DWORD writeMask = 0xF;
    bool depth = false;
    DWORD stage1Set = 1;  // the set stage 1 (t1) reads
    bool oneColor = false;  // the quad's corners of one diffuse colour
    DWORD shade = D3DSHADE_GOURAUD;
    UINT rows = kH;  // of the target
    UINT columns = kW;
    // The quad covers the target with coordinates exact in binary and one
    // colour: its halves have the same planes, drawn as one span a row.
    bool whole = false;
    // With whole: stage 1 reads a texture of this format 2048 texels wide
    // through set 0, one texel a pixel along the rows (runs of texels).
    D3DFORMAT runs = D3DFMT_UNKNOWN;
    // Instead of the quad and triangles: upright rectangles of one colour.
    bool rectangles = false;
};

const char* const kNothing = "ps.1.1\nmov r0, c0";
const char* const kDiffuse = "ps.1.1\nmov r0, v0";
const char* const kSet1 = "ps.1.1\ntex t1\nmul r0, t1, v0";
const char* const kCoordinates = "ps.1.4\ntexcrd r0.rgb, t1\nmov r0.a, c1";
const char* const kClamped = "ps.1.1\ntexcoord t0\nmov r0.rgb, t0\n+ mov r0.a, c1";
// Programs whose colours are texel bytes alone: moved as they are, under a
// table of one channel (the rule fade), moved to other channels beside
// constants.
const char* const kRunMove = "ps.1.1\ntex t1\nmov r0, t1";
const char* const kRunFade = "ps.1.0\ntex t1\nsub r1.a, c0, t1\nadd_sat r1.a, r1, c0\nmov r0.rgb, t1\n+ mov r0.a, 1-r1";
const char* const kRunMixed = "ps.1.1\ntex t1\nmov r0.rg, t1.b\nmov r0.a, c1\nmul r0.b, t1.a, c0";

std::vector<uint32_t> Texels(UINT w, UINT h) {
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    for (uint32_t i = 0; i < out.size(); ++i) out[i] = (i * 2654435761u) ^ (i << 7);
    return out;
}

class ShaderPipeline : public ShaderFixture {
protected:
    void SetUp() override {
        ShaderFixture::SetUp();
        Bind(1, 16, 8, Texels(16, 8));
        PixelConstants({{0.2f, 0.4f, 0.6f, 0.5f}, {0.1f, 0.3f, 0.5f, 0.7f}});
    }

    void TearDown() override {
        d3d8::SetSpanMode(d3d8::SpanMode::Auto);
        d3d8::SetPixelShaderCompiler(nullptr);
        ShaderFixture::TearDown();
    }

    // Two triangles a row (the halves of a quad, cut at the diagonal),
    // then triangles of their own, some reaching outside the target.
    void Draw(const Case& c, std::mt19937& rng) {
        std::uniform_real_distribution<float> pos(-20.0f, static_cast<float>(c.columns) + 20.0f), row(-3.0f, static_cast<float>(c.rows) + 3.0f),
            uv(-1.5f, 2.5f), w(0.3f, 2.0f);
        const auto rhw = [&](int corner) {
            switch (c.rhw) {
                case Rhw::Unit: return 1.0f;
                case Rhw::Constant: return 0.5f;
                default: return corner % 2 == 0 ? 1.0f : 0.35f;
            }
        };
        const float l = 2.3f, t = 0.5f, r = static_cast<float>(c.columns) - 2.6f, b = static_cast<float>(c.rows) - 1.5f;
        const auto color = [&](DWORD own) { return c.oneColor || c.whole ? 0xC080FF01u : own; };
        TwoSetVertex quad[4] = {{l, t, 0.5f, rhw(0), color(0xFF102030), -0.3f, -0.2f, 0.0f, 0.0f},
                                {r, t, 0.5f, rhw(1), color(0x80F0E0D0), 1.7f, -0.2f, 1.0f, 0.0f},
                                {l, b, 0.5f, rhw(2), color(0x40FF00FF), -0.05f, 1.4f, 0.0f, 1.0f},
                                {r, b, 0.5f, rhw(3), color(0xC0008000), 1.95f, 1.4f, 1.0f, 1.0f}};
        if (c.rectangles) {
            DrawRectangles(rng);
            return;
        }
        if (c.whole) {
            const float w = static_cast<float>(c.columns), h = static_cast<float>(c.rows);
            for (int k = 0; k < 4; ++k) {
                const float x = k % 2 == 0 ? 0.0f : w, y = k < 2 ? 0.0f : h;
                const float u = c.runs != D3DFMT_UNKNOWN ? x / 2048 : x / 512;
                quad[k] = TwoSetVertex{x - 0.5f, y - 0.5f, 0.5f, 1.0f, quad[k].color, u, y / 8, x / 128, y / 4};
            }
        }
        ASSERT_EQ(device->SetVertexShader(kTwoSetFvf), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TwoSetVertex)), D3D_OK);
        for (int i = 0; i < 6; ++i) {
            TwoSetVertex v[3];
            for (int k = 0; k < 3; ++k) {
                const float q = c.rhw == Rhw::Perspective ? w(rng) : rhw(0);
                v[k] = TwoSetVertex{pos(rng), row(rng), 0.25f * static_cast<float>(k), q, static_cast<DWORD>(rng()),
                                    uv(rng),  uv(rng),  uv(rng), uv(rng)};
            }
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TwoSetVertex)), D3D_OK);
        }
    }

    // Upright rectangles whose halves share their planes (one colour), at
    // whole, half and random positions, one to many pixels wide and tall,
    // some reaching past the target's sides and some with a diagonal nearly
    // flat or nearly upright, a few over others.
    void DrawRectangles(std::mt19937& rng) {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const float sizes[] = {0.6f, 1.0f, 1.5f, 3.0f, 17.0f, 40.0f, 150.0f};
        for (int i = 0; i < 24; ++i) {
            const float fraction = i % 3 == 0 ? 0.0f : i % 3 == 1 ? 0.5f : unit(rng);
            const float l = std::floor(unit(rng) * 140.0f) - 10.0f + fraction;
            const float t = std::floor(unit(rng) * 40.0f) - 6.0f + fraction;
            const float r = l + sizes[rng() % std::size(sizes)], b = t + sizes[rng() % std::size(sizes)] * 0.3f;
            const DWORD color = static_cast<DWORD>(rng());
            const TwoSetVertex quad[4] = {{l, t, 0.5f, 1.0f, color, -0.3f, -0.2f, 0.0f, 0.0f},
                                          {r, t, 0.5f, 1.0f, color, 1.7f, -0.2f, 1.0f, 0.0f},
                                          {l, b, 0.5f, 1.0f, color, -0.3f, 1.4f, 0.0f, 1.0f},
                                          {r, b, 0.5f, 1.0f, color, 1.7f, 1.4f, 1.0f, 1.0f}};
            ASSERT_EQ(device->SetVertexShader(kTwoSetFvf), D3D_OK);
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TwoSetVertex)), D3D_OK);
        }
    }

    // The target's bytes after drawing `c` with `compiler` and kernel `mode`.
    std::vector<uint8_t> Render(const Case& c, d3d8::SpanMode mode, d3d8::IPixelShaderCompiler& compiler) {
        d3d8::SetSpanMode(mode);
        d3d8::SetPixelShaderCompiler(&compiler);
        PixelShader(c.program);
        IDirect3DTexture8* target = nullptr;
        EXPECT_EQ(device->CreateTexture(c.columns, c.rows, 1, D3DUSAGE_RENDERTARGET, c.target, D3DPOOL_DEFAULT, &target), D3D_OK);
        IDirect3DSurface8* level = nullptr;
        target->GetSurfaceLevel(0, &level);
        IDirect3DSurface8* depth = nullptr;
        if (c.depth) device->CreateDepthStencilSurface(c.columns, c.rows, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth);
        device->SetRenderTarget(level, depth);
        device->SetRenderState(D3DRS_ZENABLE, c.depth);
        device->SetRenderState(D3DRS_ZWRITEENABLE, c.depth);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, c.src != 0);
        device->SetRenderState(D3DRS_SRCBLEND, c.src);
        device->SetRenderState(D3DRS_DESTBLEND, c.dst);
        device->SetRenderState(D3DRS_BLENDOP, c.op);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, c.alphaFunc != 0);
        device->SetRenderState(D3DRS_ALPHAFUNC, c.alphaFunc);
        device->SetRenderState(D3DRS_ALPHAREF, 0x80);
        device->SetRenderState(D3DRS_COLORWRITEENABLE, c.writeMask);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, c.runs != D3DFMT_UNKNOWN ? 0 : c.stage1Set);
        device->SetRenderState(D3DRS_SHADEMODE, c.shade);
        std::mt19937 rng(7);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | (c.depth ? D3DCLEAR_ZBUFFER : 0), 0x80402010, 0.6f, 0);
        Draw(c, rng);
        IDirect3DSurface8* copy = nullptr;
        device->CreateImageSurface(c.columns, c.rows, c.target, &copy);
        device->CopyRects(level, nullptr, 0, copy, nullptr);
        D3DLOCKED_RECT lr;
        copy->LockRect(&lr, nullptr, 0);
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(lr.pBits), static_cast<uint8_t*>(lr.pBits) + c.rows * lr.Pitch);
        copy->UnlockRect();
        copy->Release();
        IDirect3DSurface8* back = nullptr;
        device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
        device->SetRenderTarget(back, nullptr);
        back->Release();
        if (depth != nullptr) depth->Release();
        level->Release();
        target->Release();
        return bytes;
    }

    void Compare(const Case& c) {
        if (c.runs != D3DFMT_UNKNOWN) {
            IDirect3DTexture8* t = MakeTexture(2048, 8, Texels(2048, 8), c.runs);
            device->SetTexture(1, t);
            t->Release();  // the device holds it
        }
        const auto want = Render(c, d3d8::SpanMode::General, d3d8::ReferencePixelShaderCompiler());
        std::vector<d3d8::SpanMode> modes = {d3d8::SpanMode::Sse2};
        if ((os::ProcessorSimdLevel() >= os::SimdLevel::AVX2)) modes.push_back(d3d8::SpanMode::Avx2);
        if ((os::ProcessorSimdLevel() >= os::SimdLevel::AVX512)) modes.push_back(d3d8::SpanMode::Avx512);
        // The programs' code of the chosen level, and AVX2's generated code.
        std::vector<d3d8::PixelCode> codes = {d3d8::PixelCode::Auto};
        if ((os::ProcessorSimdLevel() >= os::SimdLevel::AVX2)) codes.push_back(d3d8::PixelCode::Avx2Generated);
        for (d3d8::PixelCode code : codes) {
            d3d8::SetPixelCode(code);
            for (d3d8::SpanMode mode : modes) {
                const auto got = Render(c, mode, d3d8::BuiltInPixelShaderCompiler());
                ASSERT_EQ(got.size(), want.size());
                for (size_t i = 0; i < got.size(); ++i) {
                    if (got[i] == want[i]) continue;
                    ADD_FAILURE() << c.program << "\ntarget " << c.target << " blend " << c.src << ", " << c.dst << " op "
                                  << c.op << " alpha test " << c.alphaFunc << " rhw " << static_cast<int>(c.rhw)
                                  << " kernels " << static_cast<int>(mode) << " code " << static_cast<int>(code) << ": byte "
                                  << i << " differs";
                    break;
                }
            }
        }
        d3d8::SetPixelCode(d3d8::PixelCode::Auto);
    }
};

// Programs reading nothing, the diffuse colour (Gouraud, one colour, flat),
// one set (through another stage's index too) or coordinates as they are,
// over unit, constant and perspective rhw; every target format.
TEST_F(ShaderPipeline, InputsAndTargetsMatchTheGeneralPath) {
    std::vector<Case> cases;
    for (const char* program : {kNothing, kDiffuse, kSet1, kCoordinates, kClamped}) {
        for (Rhw rhw : {Rhw::Unit, Rhw::Constant, Rhw::Perspective}) cases.push_back({.program = program, .rhw = rhw});
    }
    for (const char* program : {kSet1, kCoordinates}) cases.push_back({.program = program, .rhw = Rhw::Perspective, .stage1Set = 0});
    for (const char* program : {kDiffuse, kSet1}) {
        cases.push_back({.program = program, .oneColor = true});
        cases.push_back({.program = program, .shade = D3DSHADE_FLAT});
    }
    // Rows longer than the colours the kernel step takes at once (a run of
    // blocks), for programs shaded a block at a time.
    for (const char* program : {kNothing, kSet1, kCoordinates}) {
        for (D3DFORMAT target : {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5}) {
            cases.push_back({.program = program, .target = target, .rows = 4, .columns = 1100, .whole = true});
        }
    }
    for (D3DFORMAT target : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_R8G8B8}) {
        cases.push_back({kSet1, target});
        cases.push_back({kNothing, target, 0, 0});
    }
    for (const Case& c : cases) Compare(c);
}

// Every pair of blend factors and every operation, the alpha test with
// every function (on 32-bit targets the kernels test), masked channels
// and depth.
TEST_F(ShaderPipeline, TestsAndBlendsMatchTheGeneralPath) {
    std::vector<Case> cases;
    for (DWORD src = D3DBLEND_ZERO; src <= D3DBLEND_SRCALPHASAT; ++src) {
        for (DWORD dst = D3DBLEND_ZERO; dst <= D3DBLEND_SRCALPHASAT; ++dst) {
            cases.push_back({.program = kSet1, .src = src, .dst = dst, .rows = 3});
        }
    }
    for (DWORD op : {D3DBLENDOP_SUBTRACT, D3DBLENDOP_REVSUBTRACT, D3DBLENDOP_MIN, D3DBLENDOP_MAX}) {
        cases.push_back({kDiffuse, D3DFMT_X8R8G8B8, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, op});
    }
    for (DWORD func = D3DCMP_NEVER; func <= D3DCMP_ALWAYS; ++func) {
        cases.push_back({kSet1, D3DFMT_X8R8G8B8, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, func});
        cases.push_back({kDiffuse, D3DFMT_A8R8G8B8, 0, 0, D3DBLENDOP_ADD, func});
    }
    cases.push_back({kSet1, D3DFMT_R5G6B5, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, D3DCMP_GREATER});
    cases.push_back({kNothing, D3DFMT_A8R8G8B8, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, D3DCMP_LESS});
    cases.push_back({.program = kSet1, .writeMask = 0x5});
    cases.push_back({.program = kDiffuse, .rhw = Rhw::Perspective, .depth = true});
    cases.push_back({.program = kSet1, .alphaFunc = D3DCMP_GREATER, .whole = true});
    cases.push_back({.program = kSet1, .depth = true, .whole = true});
    for (const Case& c : cases) Compare(c);
}

// The halves of upright rectangles drawn by a program take their inner
// rows' pixels from the first row's: added as the blur's passes are,
// blended by alpha, not blended, into targets with and without alpha and
// a 16-bit one.
TEST_F(ShaderPipeline, ProgramRectanglesMatchTheGeneralPath) {
    std::vector<Case> cases;
    for (D3DFORMAT target : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
        cases.push_back({.program = kSet1,
                         .target = target,
                         .src = D3DBLEND_ONE,
                         .dst = D3DBLEND_ONE,
                         .rows = 40,
                         .rectangles = true});
    }
    cases.push_back({.program = kSet1, .rows = 40, .rectangles = true});
    cases.push_back({.program = kDiffuse, .src = 0, .dst = 0, .rows = 40, .rectangles = true});
    for (const Case& c : cases) Compare(c);
}

// Programs made of texel bytes over rows of runs longer than those shaded
// at once: every target kind, texels with and without alpha, blended or
// not, through the kernel step and pixel by pixel (alpha test on a 16-bit
// target, depth).
TEST_F(ShaderPipeline, TexelRunsMatchTheGeneralPath) {
    std::vector<Case> cases;
    for (const char* program : {kRunMove, kRunFade, kRunMixed}) {
        for (D3DFORMAT texels : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
            for (D3DFORMAT target : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
                cases.push_back({.program = program, .target = target, .rows = 3, .columns = 1100, .whole = true, .runs = texels});
            }
        }
        cases.push_back({.program = program, .src = 0, .dst = 0, .rows = 2, .columns = 300, .whole = true, .runs = D3DFMT_A8R8G8B8});
        cases.push_back({.program = program, .target = D3DFMT_R5G6B5, .alphaFunc = D3DCMP_GREATER, .rows = 2, .columns = 300,
                         .whole = true, .runs = D3DFMT_A8R8G8B8});
        cases.push_back({.program = program, .depth = true, .rows = 2, .columns = 300, .whole = true, .runs = D3DFMT_X8R8G8B8});
    }
    for (const Case& c : cases) Compare(c);
}

}  // namespace
}  // namespace d3d8test
