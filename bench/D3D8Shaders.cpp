// Full-screen 800x600 shader passes of the software device against the
// fixed-function textured alpha-blended quad and a frame copy measured in
// the same run (the goals at each instruction-set level: scripts/bench-levels
// and platform/d3d8/Performance.md)
// (goal: each shader pass within 4x of it).  Latest (release, AMD Zen 5 with
// AVX-512 VBMI, loaded machine, pinned to one core, minima and quartiles of
// interleaved rounds): the quad 0.115-0.145 ms; rule fade 2.7-2.8x (its rows
// then came clipped into three spans, one of a single pixel: a clip-space
// quad inside the guard band is now drawn whole, one span a row); texture floor
// 1.0-1.1x; diffuse floor 2.0x; constant 0.9x; noise 3.7x over the
// engine's noise texture at its peak amplitude and 4.0x over the scattered
// one, with the programs' generated code (11-13.5x before it).  On the
// Intel Xeon host with GLOAM_SIMD=avx2 (2026-12-16, load 2-6, core 3
// pinned, rounds alternating with the build before, minimum to median):
// the engine's noise 0.85-0.88 ms (0.94-1.17 before the pass's vector
// operations were cut), the scattered one 0.78-0.85 ms (0.90-1.03); the
// frame copy there 130-150 us.  The clip-space passes after the quad was
// drawn whole (same host, avx2, medians of three, alternating with the
// build before): blur 0.73-0.79 ms (1.28-1.73), rule fade 0.37-0.55 ms
// (0.61-0.89).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/FrameCopy.h"
#include "platform/d3d8/Settings.h"
#include "platform/d3d8/ShaderAssembler.h"
#include "platform/d3d8/d3d8.h"

namespace {

constexpr UINT kW = 800, kH = 600;

struct ScreenVertex {
    float x, y, z, rhw;
    DWORD color;
    float u0, v0, u1, v1;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2;

struct ClipVertex {
    float x, y, z, u, v;
};

std::vector<DWORD> Assemble(const std::string& text) {
    ID3DXBuffer* code = nullptr;
    if (D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), 0, nullptr, &code, nullptr) != D3D_OK)
        return {};
    const auto* p = static_cast<const DWORD*>(code->GetBufferPointer());
    std::vector<DWORD> out(p, p + code->GetBufferSize() / 4);
    code->Release();
    return out;
}

class Scene {
public:
    Scene() {
        d3d8::ResetSettings();
        d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kW;
        pp.BackBufferHeight = kH;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_COPY;
        pp.Windowed = TRUE;
        d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_);
        picture_ = Texture(1024, 1024, [](UINT x, UINT y) {
            return ((x ^ y) & 0xFF) << 24 | (x * 7 & 0xFF) << 16 | (y * 3 & 0xFF) << 8 | 0x40;
        });
        noise_ = NoiseTexture();
        scattered_ =
            Texture(1024, 256, [](UINT x, UINT y) { return 0x80008080u | (128 + (x * 7 + y * 13) % 61 - 30) << 16; });
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        for (DWORD s = 0; s < 2; ++s) {
            device_->SetTextureStageState(s, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
            device_->SetTextureStageState(s, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        }
    }
    ~Scene() {
        device_->SetPixelShader(0);
        device_->SetVertexShader(0);
        for (DWORD h : pixel_) device_->DeletePixelShader(h);
        for (DWORD h : vertex_) device_->DeleteVertexShader(h);
        device_->SetTexture(0, nullptr);
        device_->SetTexture(1, nullptr);
        picture_->Release();
        noise_->Release();
        scattered_->Release();
        device_->Release();
        d3d_->Release();
    }

    template <class F>
    IDirect3DTexture8* Texture(UINT w, UINT h, F texel) {
        IDirect3DTexture8* t = nullptr;
        device_->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
        D3DLOCKED_RECT lr;
        t->LockRect(0, &lr, nullptr, 0);
        for (UINT y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
            for (UINT x = 0; x < w; ++x) row[x] = texel(x, y);
        }
        t->UnlockRect(0);
        return t;
    }

    // The horizontal noise transition's texture at its peak amplitude (127),
    // filled as the engine fills it: each of the 256 rows holds saw-tooth
    // ramps of random lengths over the picture's 800 texels, displacement
    // k + 128 in red for k from run down to -run, after a random skip.  A
    // fixed generator keeps the texels the same from run to run.
    IDirect3DTexture8* NoiseTexture() {
        constexpr int kAmplitude = 127;
        uint32_t seed = 12345;
        const auto random = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return n > 0 ? static_cast<int>((seed >> 8) % static_cast<uint32_t>(n)) : 0;
        };
        std::vector<uint32_t> texels(1024 * 256, 0x80808080u);
        for (int y = 0; y < 256; ++y) {
            uint32_t* row = texels.data() + y * 1024;
            int skip = random(kAmplitude), i = 0;
            while (i < static_cast<int>(kW)) {
                const int run = random(kAmplitude);
                if (run == 0) {
                    row[i++] = 0x80808080u;
                    continue;
                }
                for (int k = run; k >= -run && i < static_cast<int>(kW); --k) {
                    if (skip > 0) {
                        --skip;
                        continue;
                    }
                    row[i++] = 0x80008080u | static_cast<uint32_t>((k + 128) & 0xFF) << 16;
                }
            }
        }
        return Texture(1024, 256, [&](UINT x, UINT y) { return texels[y * 1024 + x]; });
    }

    bool PixelShader(const std::string& text) {
        const std::vector<DWORD> tokens = Assemble(text);
        DWORD h = 0;
        if (tokens.empty() || device_->CreatePixelShader(tokens.data(), &h) != D3D_OK) return false;
        pixel_.push_back(h);
        return device_->SetPixelShader(h) == D3D_OK;
    }

    bool VertexShader(const std::string& text) {
        const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2),
                              D3DVSD_END()};
        const std::vector<DWORD> tokens = Assemble(text);
        DWORD h = 0;
        if (tokens.empty() || device_->CreateVertexShader(decl, tokens.data(), &h, 0) != D3D_OK) return false;
        vertex_.push_back(h);
        return device_->SetVertexShader(h) == D3D_OK;
    }

    // The whole screen, one texel a pixel, through pre-transformed vertices.
    void ScreenQuad() {
        const float r = kW - 0.5f, b = kH - 0.5f, u = kW / 1024.0f, v = kH / 1024.0f, nv = kH / 256.0f;
        const ScreenVertex q[4] = {{-0.5f, -0.5f, 0, 1, 0xC0FFFFFF, 0, 0, 0, 0},
                                   {r, -0.5f, 0, 1, 0xC0FFFFFF, u, 0, u, 0},
                                   {-0.5f, b, 0, 1, 0xC0FFFFFF, 0, v, 0, nv},
                                   {r, b, 0, 1, 0xC0FFFFFF, u, v, u, nv}};
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ScreenVertex));
    }

    // The whole screen through a clip-space quad.
    void ClipQuad() {
        const float dx = 1.0f / kW, dy = 1.0f / kH, u = kW / 1024.0f, v = kH / 1024.0f;
        const ClipVertex q[4] = {{-1 - dx, -1 + dy, 0, 0, v},
                                 {-1 - dx, 1 + dy, 0, 0, 0},
                                 {1 - dx, -1 + dy, 0, u, v},
                                 {1 - dx, 1 + dy, 0, u, 0}};
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ClipVertex));
    }

    IDirect3DDevice8* device() { return device_; }
    IDirect3DTexture8* picture() { return picture_; }
    IDirect3DTexture8* noise() { return noise_; }
    IDirect3DTexture8* scattered() { return scattered_; }

private:
    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    IDirect3DTexture8* picture_ = nullptr;
    IDirect3DTexture8* noise_ = nullptr;
    IDirect3DTexture8* scattered_ = nullptr;
    std::vector<DWORD> pixel_, vertex_;
};

std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* l : lines) text += std::string(l) + "\t\t\n";
    return text;
}

void BM_FrameCopyReference(benchmark::State& state) { MeasureFrameCopy(state); }
BENCHMARK(BM_FrameCopyReference)->Unit(benchmark::kMicrosecond);

// The reference: the picture modulated by the diffuse alpha, blended.
void BM_FixedFunctionAlphaBlendedQuad(benchmark::State& state) {
    Scene scene;
    IDirect3DDevice8* d = scene.device();
    d->SetTexture(0, scene.picture());
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetVertexShader(kScreenFvf);
    for (auto _ : state) scene.ScreenQuad();
}
BENCHMARK(BM_FixedFunctionAlphaBlendedQuad)->Unit(benchmark::kMillisecond);

// The noise distortion: a ps.1.4 program with a dependent read, its
// constants as the horizontal noise transition sets them, over `noise`.
void NoisePass(benchmark::State& state, IDirect3DTexture8* (Scene::*noise)()) {
    Scene scene;
    IDirect3DDevice8* d = scene.device();
    d->SetTexture(0, scene.picture());
    d->SetTexture(1, (scene.*noise)());
    d->SetVertexShader(kScreenFvf);
    if (!scene.PixelShader(Lines({"ps.1.4", "texcrd r0.rgb , t0.xyz", "texld r1 , t1", "mad r1.rgb , c0 , r1_bx2 , r0",
                                  "sub r0.rgb , c1 , r1", "sub r2.rgb , c1 , c3", "cmp r1.rgb , r0 , r1 , r2",
                                  "cmp r1.rgb , r1 , r1 , c2", "phase", "texld r0 , r1"}))) {
        state.SkipWithError("assembly failed");
        return;
    }
    const float u = kW / 1024.0f, v = kH / 1024.0f, k = 100.0f / kW;
    const float c[4][4] = {{k, k, k, k}, {u, v, 0, 0}, {0, 0, 0, 0}, {u / kW, v / kH, 0, 0}};
    d->SetPixelShaderConstant(0, c, 4);
    for (auto _ : state) scene.ScreenQuad();
}

// The engine's noise: rows of pixels shifted by ramps.
void BM_NoisePs14FullScreen(benchmark::State& state) { NoisePass(state, &Scene::noise); }
BENCHMARK(BM_NoisePs14FullScreen)->Unit(benchmark::kMillisecond);

// A harsher noise than the engine's: every pixel shifted apart from its
// neighbours, by up to 30 texels either way.
void BM_NoisePs14ScatteredFullScreen(benchmark::State& state) { NoisePass(state, &Scene::scattered); }
BENCHMARK(BM_NoisePs14ScatteredFullScreen)->Unit(benchmark::kMillisecond);

// Screen quads through a ps.1.1 program of `lines` (after "ps.1.1"), the
// picture on stage 0 and c0 = (0.2, 0.4, 0.6, 0.5).
void ScreenProgram(benchmark::State& state, std::initializer_list<const char*> lines) {
    Scene scene;
    IDirect3DDevice8* d = scene.device();
    d->SetTexture(0, scene.picture());
    d->SetVertexShader(kScreenFvf);
    std::string text = Lines({"ps.1.1"});
    for (const char* line : lines) text += Lines({line});
    if (!scene.PixelShader(text)) {
        state.SkipWithError("assembly failed");
        return;
    }
    const float c[4] = {0.2f, 0.4f, 0.6f, 0.5f};
    d->SetPixelShaderConstant(0, c, 1);
    for (auto _ : state) scene.ScreenQuad();
}

// A program reading nothing: a constant moved to r0, blended (one colour
// for the whole quad).
void BM_ConstantPs11FullScreen(benchmark::State& state) { ScreenProgram(state, {"mov r0, c0"}); }
BENCHMARK(BM_ConstantPs11FullScreen)->Unit(benchmark::kMillisecond);

// The floor of a program reading a texture: its texels as they are, blended
// (what the fixed-function quad draws, but for the diffuse alpha).
void BM_TexturePs11FullScreen(benchmark::State& state) { ScreenProgram(state, {"tex t0", "mov r0, t0"}); }
BENCHMARK(BM_TexturePs11FullScreen)->Unit(benchmark::kMillisecond);

// The floor of a program reading the diffuse colour: unpacked, packed and
// blended.
void BM_DiffusePs11FullScreen(benchmark::State& state) { ScreenProgram(state, {"mov r0, v0"}); }
BENCHMARK(BM_DiffusePs11FullScreen)->Unit(benchmark::kMillisecond);

// The rule fade: a ps.1.0 program and its vertex program.
void BM_RuleFadePs10FullScreen(benchmark::State& state) {
    Scene scene;
    IDirect3DDevice8* d = scene.device();
    d->SetTexture(0, scene.picture());
    d->SetTexture(1, scene.picture());
    if (!scene.VertexShader(Lines({"vs.1.0", "mov oPos, v0", "mov oT0 , v1", "mov oT1 , v1"})) ||
        !scene.PixelShader(Lines({"ps.1.0", "tex t0", "tex t1", "sub r1.a , c0 , t1", "add_sat r1.a , r1 , c0",
                                  "mov r0.rgb , t0", "+ mov r0.a , 1-r1"}))) {
        state.SkipWithError("assembly failed");
        return;
    }
    const float q = 0.4f;
    const float c[4] = {q, q, q, q};
    d->SetPixelShaderConstant(0, c, 1);
    for (auto _ : state) scene.ClipQuad();
}
BENCHMARK(BM_RuleFadePs10FullScreen)->Unit(benchmark::kMillisecond);

// One pass of the Gaussian blur: four taps a pixel along a row (the
// engine's vertex and pixel programs, weights of the engine's range), added
// onto the target as every pass after the first is.
void BM_BlurPs10FullScreen(benchmark::State& state) {
    Scene scene;
    IDirect3DDevice8* d = scene.device();
    for (DWORD s = 0; s < 4; ++s) {
        d->SetTexture(s, scene.picture());
        d->SetTextureStageState(s, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        d->SetTextureStageState(s, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    if (!scene.VertexShader(
            Lines({"vs.1.0", "mov oPos, v0", "add r0, v1, c0", "add r1, v1, c1", "add r2, v1, c2", "add r3, v1, c3",
                   "max r0, r0 , c4", "max r1, r1 , c4", "max r2, r2 , c4", "max r3, r3 , c4", "min oT0, r0 , c5",
                   "min oT1, r1 , c5", "min oT2, r2 , c5", "min oT3, r3 , c5"})) ||
        !scene.PixelShader(Lines({"ps.1.0", "tex t0", "tex t1", "tex t2", "tex t3", "mul r0 , t0 , c0",
                                  "mad r0 , t1 , c1 , r0", "mad r0 , t2 , c2 , r0", "mad r0 , t3 , c3 , r0"}))) {
        state.SkipWithError("assembly failed");
        return;
    }
    const float step = 1.0f / 1024, u = kW / 1024.0f, v = kH / 1024.0f;
    const float vc[6][4] = {{-2 * step, 0, 0, 0}, {-step, 0, 0, 0}, {0, 0, 0, 0},
                            {step, 0, 0, 0},      {0, 0, 0, 0},     {u, v, 0, 0}};
    const float weights[4] = {0.12f, 0.23f, 0.3f, 0.23f};
    float pc[4][4];
    for (int k = 0; k < 4; ++k)
        for (float& c : pc[k]) c = weights[k];
    d->SetVertexShaderConstant(0, vc, 6);
    d->SetPixelShaderConstant(0, pc, 4);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    for (auto _ : state) scene.ClipQuad();
}
BENCHMARK(BM_BlurPs10FullScreen)->Unit(benchmark::kMillisecond);

}  // namespace
