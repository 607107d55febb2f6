// The software Direct3D 8 device against a frame copy (memcpy of one
// 800x600 32-bit frame) measured in the same run.  The goals at each
// instruction-set level, side by side: scripts/bench-levels; the latest
// table is in platform/d3d8/Performance.md.
//
// Latest figures (release build, one core of a shared build machine under
// load, AMD Zen 5 with AVX-512; the best CPU time of 15-20 short runs, the
// ratio to the best copy of the same runs, 2026-12):
//                                        AVX-512 kernels      AVX2 kernels
//   frame copy                           43-48 us
//   textured alpha-blended quad          0.12 ms (2.6-2.8x)   0.21-0.22 ms (4.5-5x) goal 3x
//   bilinear, rotated 30 degrees         0.37-0.41 ms (7.8-8.7x) 1.1 ms (25x)     goal 8x
//   bilinear, not rotated                0.34-0.36 ms
//   30 rotated bilinear sprites          0.72-0.79 ms
//   six full-screen layers               0.72-0.74 ms         1.3 ms                goal under 3 ms
//   six layers into a 16-bit back buffer 3.1 ms
//   general path, one quad               22 ms
// (Bilinear texel positions rounded to the nearest 1/256 texel instead of
// down, compared with the floor within one process, alternating every eight
// draws, median of 300 rounds: rotated 1.00-1.01, not rotated 1.00-1.01,
// sprites 0.99-1.01, rotated with AVX2 0.96.  Interleaved runs against the
// build before, ratios to the copy of the same run, medians of eight rounds
// on a loaded machine: rotated 10.5x against 11.1x, not rotated 9.5x against
// 9.1x, sprites 22.4x both, textured quad 2.7x against 2.8x.)
// (2026-12-15, means of three pinned to one core, three runs: copy 43-46 us,
// rotated 0.39-0.41 ms (8.5-9.2x), not rotated 0.34-0.37 ms, sprites
// 0.72-0.73 ms, textured quad 0.12 ms, six layers 0.72-0.78 ms.  The
// block preparation compiled per span kind made the rotated quad and the
// sprites 2-3% faster, compared within one process.)
// (Means of three with --benchmark_repetitions=3, pinned to one core, eight
// runs alternating with the build before the shading loops were specialised
// on modulation and the clamped edges read the paired texels: copy 47.5 us,
// rotated 0.39-0.42 ms (8.5-8.7x) against 8.7-9.2x for that build; the
// textured quad and six layers unchanged.)
// (Row spans stepped from row to row instead of three 64-bit divisions a
// row, and the paired texels no longer zeroed before they are copied: best
// of five repetitions, six rounds pinned to one core alternating with the
// build before, quiet rounds: copy 42-46 us, rotated 0.39-0.41 ms (8.5-9.2x)
// against 0.39-0.40 ms, sprites 0.69-0.71 ms against 0.71-0.72 ms; the
// other benchmarks unchanged within the noise.)
// (Tried and dropped, best of five, rounds pinned to one core alternating
// with this build: drawing the rotated quad in bands of columns 128-512
// pixels wide, so that texel lines are read again while in the first-level
// cache, 8-15% slower (the memory cost left is each line's first read, and
// the bands' shorter spans cost their set-up); the AVX-512 kernel taking a
// triangle's rows many at a time (blocks worked out ahead across rows):
// rotated quad 0.39-0.44 ms against a copy of 45.5-48 us, 8.35-8.85x in
// five of six rounds against 8.3-9.3x, sprites 0.66-0.72 ms (4-7% faster),
// the quads up to 3% slower in slow phases.)
// (Before the AVX-512 sampler read bilinear footprints from paired texels,
// worked a block's offsets out one block ahead and took blocks of 128
// pixels, in the same runs: rotated 0.65-0.67 ms (14.4-15x), not rotated
// 0.41-0.44 ms.)
// (The kernels before quads were drawn as one span a row and inner bilinear
// blocks skipped their addressing: quad 0.17 ms (3.5x), rotated 0.97 ms
// (20x), not rotated 0.66 ms, six layers 0.98 ms.  Before the bilinear
// sampler wrote a block's texel offsets ahead of their loads: rotated
// 0.82-0.87 ms (17-18x), not rotated 0.46-0.48 ms.)
// (Gather instructions were tried for the bilinear texels, AVX2 and AVX-512,
// on rows of pairs and on the paired texels, and measured slower than plain
// loads on this machine.)
// (Rotated quad, 2026-12, interleaved rounds pinned to one core: every
// paired read sent to one line of texels makes it 15-20% faster, so about
// that much goes to texel lines coming from the second-level cache; none of
// these recovered it and all were dropped: asking for the lines two paired
// rows below ahead, the paired copy on 2 MiB pages, paired rows padded by
// one or three lines so that a diagonal walk spreads over the cache's sets.
// Splitting the footprints into even and odd bytes after a 4x4 transpose,
// instead of widening them (fewer shuffles), was no faster either.)
// (2026-12-15, the textured quad and the layers through the alpha-only
// shading loop (the next registers' modulated alphas worked out in the
// free alpha lanes of the source x alpha product: eight multiplies a
// register instead of twelve), nine rounds alternating with the build
// before, pinned to one core, medians, load average 11-18: textured quad
// AVX2 194 us (3.84x) against 243 us (4.72x), AVX-512 114 us (2.45x)
// against 124 us (2.63x); six layers AVX2 1.16 ms against 1.45 ms, AVX-512
// 0.73 ms against 0.78 ms; SSE2 unchanged.  Goal 3x at AVX2: not met.)
// (2026-12-15, later: the alpha-only loop working the channels in place in
// 16-bit lanes (24 vector operations a register instead of 27, nothing
// unpacked or packed) and two registers a round; five rounds alternating
// with the build before, pinned to core 6, medians, load average 10-16:
// textured quad AVX2 179 us (3.17x) against 227 us (4.11x), AVX-512 111 us
// (1.98x) against 123 us (2.30x); six layers AVX2 1.05 ms against 1.38 ms,
// AVX-512 0.68 ms against 0.77 ms; SSE2 unchanged.  Four quieter pairs
// (load 8): AVX2 2.88-3.15x against 3.06-3.49x.  Goal 3x at AVX2: met
// within noise.)
// (2026-12-15, evening: footprints of a texture rewritten since its last draw
// read as 64-bit row pairs into the paired path's registers, and the AVX2
// sampler asking for the paired texels' lines eight rows ahead; three
// rounds alternating with the build before, pinned, load 3-12, copy 125-135
// us on that host: rotated quad AVX2 0.80-0.91 ms against 1.05-1.09 ms,
// rewritten texture AVX2 1.18-1.23 against 1.23-1.30 ms, AVX-512 0.95-0.97
// against 1.04-1.05 ms, sprites AVX2 1.18-1.21 against 1.43-1.45 ms.)
// (2026-12-16, Intel host, load 2-9, fastest of three alternating rounds:
// the quarter-size picture stretched over the frame, opaque texels and
// colour, AVX2 266-282 us → 147-149 us, AVX-512 209-223 → 116-141 us (opaque
// registers copied, rows shaded from their vertical steps); at half alpha
// 270-290 / 214-240 us, unchanged; the shrink of one hot picture 48-51 →
// 40-42 us at AVX2 (pairs read instead of gathers), of four in turn 120-170
// us, the texel reads.)
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/FrameCopy.h"
#include "platform/d3d8/Settings.h"
#include "platform/d3d8/SpanKernel.h"
#include "platform/d3d8/d3d8.h"
#include "platform/window/Window.h"

namespace {

constexpr UINT kW = 800, kH = 600;

struct Vertex {
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};

// Fills the texels (0, 0) to (w, h) of `texture` with texel(x, y).
template <class F>
void Fill(IDirect3DTexture8* texture, UINT w, UINT h, F texel) {
    D3DLOCKED_RECT lr;
    if (texture->LockRect(0, &lr, nullptr, 0) != D3D_OK) return;
    for (UINT y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
        for (UINT x = 0; x < w; ++x) row[x] = texel(x, y);
    }
    texture->UnlockRect(0);
}

IDirect3DTexture8* MakeTexture(IDirect3DDevice8* device) {
    IDirect3DTexture8* t = nullptr;
    device->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
    return t;
}

class Scene {
public:
    explicit Scene(D3DFORMAT backBuffer = D3DFMT_X8R8G8B8) {
        window::Startup(window::Backend::kHeadless);
        d3d8::ResetSettings();
        d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kW;
        pp.BackBufferHeight = kH;
        pp.BackBufferFormat = backBuffer;
        pp.SwapEffect = D3DSWAPEFFECT_COPY;
        pp.Windowed = TRUE;
        d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_);
        texture_ = MakeTexture(device_);
        Fill(texture_, 1024, 1024,
             [](UINT x, UINT y) { return ((x ^ y) & 0xFF) << 24 | (x * 7 & 0xFF) << 16 | (y * 3 & 0xFF) << 8 | 0x40; });
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device_->SetTexture(0, texture_);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        device_->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    }
    ~Scene() {
        device_->SetTexture(0, nullptr);
        texture_->Release();
        device_->Release();
        d3d_->Release();
    }

    void Filter(DWORD f) {
        device_->SetTextureStageState(0, D3DTSS_MINFILTER, f);
        device_->SetTextureStageState(0, D3DTSS_MAGFILTER, f);
    }

    // A full-screen quad, texels 1:1, rotated by `degrees` about the centre.
    void Quad(float degrees, DWORD color) { Sprite(0, 0, kW, kH, degrees, color); }

    // The texels (x, y) to (x + w, y + h) drawn 1:1 at the same place,
    // rotated by `degrees` about their centre.
    void Sprite(float x, float y, float w, float h, float degrees, DWORD color) {
        const float c = std::cos(degrees * 3.14159265f / 180), s = std::sin(degrees * 3.14159265f / 180);
        const float cx = x + w / 2, cy = y + h / 2;
        const float corners[4][2] = {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
        Vertex v[4];
        for (int i = 0; i < 4; ++i) {
            const float dx = corners[i][0] - cx, dy = corners[i][1] - cy;
            v[i] = Vertex{cx + dx * c - dy * s - 0.5f, cy + dx * s + dy * c - 0.5f, 0, 1, color,
                          corners[i][0] / 1024.0f,     corners[i][1] / 1024.0f};
        }
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex));
    }

    // A full-screen quad of `texture` (texels 1:1), modulated by `color`.
    void Layer(IDirect3DTexture8* texture, DWORD color) {
        device_->SetTexture(0, texture);
        Quad(0, color);
    }

    IDirect3DDevice8* device() { return device_; }
    IDirect3DTexture8* texture() { return texture_; }

private:
    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    IDirect3DTexture8* texture_ = nullptr;
};

void BM_FrameCopyReference(benchmark::State& state) { MeasureFrameCopy(state); }
BENCHMARK(BM_FrameCopyReference)->Unit(benchmark::kMicrosecond);

// `layers` full-screen quads a frame, rotated by `degrees`, each textured,
// modulated by `color` and blended source alpha over inverse source alpha.
// `mode` picks the inner loops (the fastest the processor has by default).
void DrawLayers(benchmark::State& state, DWORD filter, float degrees, int layers, DWORD color,
                D3DFORMAT backBuffer = D3DFMT_X8R8G8B8, d3d8::SpanMode mode = d3d8::SpanMode::Auto) {
    Scene scene(backBuffer);
    scene.Filter(filter);
    d3d8::SetSpanMode(mode);
    for (auto _ : state) {
        for (int i = 0; i < layers; ++i) scene.Quad(degrees, color);
    }
    d3d8::SetSpanMode(d3d8::SpanMode::Auto);
}

// Goal: within 3x of the frame copy.
void BM_TexturedAlphaBlendedQuad(benchmark::State& state) { DrawLayers(state, D3DTEXF_POINT, 0, 1, 0xC0FFFFFF); }
BENCHMARK(BM_TexturedAlphaBlendedQuad)->Unit(benchmark::kMicrosecond);

// Goal: within 8x of the frame copy.
void BM_BilinearAlphaBlendedQuadRotated30(benchmark::State& state) {
    DrawLayers(state, D3DTEXF_LINEAR, 30, 1, 0xC0FFFFFF);
}
BENCHMARK(BM_BilinearAlphaBlendedQuadRotated30)->Unit(benchmark::kMicrosecond);

// About a frame's pixels as 30 bilinear sprites of 100x160 texels, each
// rotated 30 degrees: rows of at most one block of the AVX-512 sampler.
void BM_BilinearSpritesRotated30(benchmark::State& state) {
    Scene scene;
    scene.Filter(D3DTEXF_LINEAR);
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i)
            scene.Sprite(static_cast<float>(i % 6) * 130, static_cast<float>(i / 6) * 110, 100, 160, 30, 0xC0FFFFFF);
    }
}
BENCHMARK(BM_BilinearSpritesRotated30)->Unit(benchmark::kMicrosecond);

// The rotated quad again with its texture's used part (800x600) rewritten
// before every draw through a lock, as a movie's frames are: no copy made
// for an earlier draw of the texture serves.  The rewrite (a frame's worth
// of texels copied into the lock) is timed with the draw.
void BM_BilinearAlphaBlendedQuadRotated30RewrittenTexture(benchmark::State& state) {
    Scene scene;
    scene.Filter(D3DTEXF_LINEAR);
    std::vector<uint32_t> frames[2] = {std::vector<uint32_t>(kW * kH), std::vector<uint32_t>(kW * kH)};
    for (UINT i = 0; i < kW * kH; ++i) {
        frames[0][i] = 0xC0000000u | (i * 2654435761u >> 8 & 0xFFFFFF);
        frames[1][i] = 0x80000000u | (i * 40503u & 0xFFFFFF);
    }
    int frame = 0;
    for (auto _ : state) {
        const std::vector<uint32_t>& texels = frames[frame ^= 1];
        Fill(scene.texture(), kW, kH, [&](UINT x, UINT y) { return texels[y * kW + x]; });
        scene.Quad(30, 0xC0FFFFFF);
    }
}
BENCHMARK(BM_BilinearAlphaBlendedQuadRotated30RewrittenTexture)->Unit(benchmark::kMicrosecond);

// A whole frame of a talk scene, as the game draws it: the clear, six
// full-screen layers (background, characters, effects: textured, blended
// source alpha over inverse source alpha), the message window's text (a
// text texture of three lines over the window's part), a fade between the
// frame before and this one in progress (the frame before, captured into a
// texture, over it at half opacity), and the present.
void BM_TalkSceneFrame(benchmark::State& state) {
    Scene scene;
    IDirect3DDevice8* d = scene.device();
    IDirect3DTexture8* layers[6];
    for (int i = 0; i < 6; ++i) {
        layers[i] = MakeTexture(d);
        const uint32_t opaque = i == 0 ? 0xFF000000u : 0u;
        Fill(layers[i], kW, kH, [&](UINT x, UINT y) {
            return opaque | ((x * (i + 3) ^ y * 5) & 0xFF) << 24 | ((x * 7 + i) & 0xFF) << 16 | (y * 3 & 0xFF) << 8 |
                   0x40;
        });
    }
    IDirect3DTexture8* text = MakeTexture(d);
    // Glyph-like coverage where the window's text lies (rows 440 to 535):
    // strokes of full and partial alpha with gaps.
    Fill(text, kW, 536, [](UINT x, UINT y) {
        return y >= 440 && (x / 3 + y / 2) % 5 < 2 ? ((x * 37 + y * 11) & 0xFF) << 24 | 0xFFFFFF : 0u;
    });
    IDirect3DTexture8* before = MakeTexture(d);
    Fill(before, kW, kH,
         [](UINT x, UINT y) { return 0xFF000000u | (x * 5 & 0xFF) << 16 | (y * 9 & 0xFF) << 8 | ((x ^ y) & 0xFF); });
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    for (auto _ : state) {
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        d->BeginScene();
        for (IDirect3DTexture8* layer : layers) scene.Layer(layer, 0xFFFFFFFF);
        d->SetTexture(0, text);
        scene.Sprite(0, 440, kW, 96, 0, 0xFFFFFFFF);
        scene.Layer(before, 0x80FFFFFF);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
    }
    d->SetTexture(0, nullptr);
    for (IDirect3DTexture8* layer : layers) layer->Release();
    text->Release();
    before->Release();
}
BENCHMARK(BM_TalkSceneFrame)->Unit(benchmark::kMicrosecond);

// The two goals again with the AVX2 kernels (processors without AVX-512).
void BM_TexturedAlphaBlendedQuadAvx2(benchmark::State& state) {
    DrawLayers(state, D3DTEXF_POINT, 0, 1, 0xC0FFFFFF, D3DFMT_X8R8G8B8, d3d8::SpanMode::Avx2);
}
BENCHMARK(BM_TexturedAlphaBlendedQuadAvx2)->Unit(benchmark::kMicrosecond);

void BM_BilinearAlphaBlendedQuadRotated30Avx2(benchmark::State& state) {
    DrawLayers(state, D3DTEXF_LINEAR, 30, 1, 0xC0FFFFFF, D3DFMT_X8R8G8B8, d3d8::SpanMode::Avx2);
}
BENCHMARK(BM_BilinearAlphaBlendedQuadRotated30Avx2)->Unit(benchmark::kMicrosecond);

// The same without rotation: texture rows read in order.
void BM_BilinearAlphaBlendedQuad(benchmark::State& state) { DrawLayers(state, D3DTEXF_LINEAR, 0, 1, 0xC0FFFFFF); }
BENCHMARK(BM_BilinearAlphaBlendedQuad)->Unit(benchmark::kMicrosecond);

// Goal: under 3 ms on one core.
void BM_SixFullScreenLayers(benchmark::State& state) { DrawLayers(state, D3DTEXF_POINT, 0, 6, 0x80FFFFFF); }
BENCHMARK(BM_SixFullScreenLayers)->Unit(benchmark::kMicrosecond);

void BM_SixFullScreenLayersAvx2(benchmark::State& state) {
    DrawLayers(state, D3DTEXF_POINT, 0, 6, 0x80FFFFFF, D3DFMT_X8R8G8B8, d3d8::SpanMode::Avx2);
}
BENCHMARK(BM_SixFullScreenLayersAvx2)->Unit(benchmark::kMicrosecond);

// The same into a 16-bit back buffer (a 16-bit desktop).
void BM_SixFullScreenLayers16Bit(benchmark::State& state) {
    DrawLayers(state, D3DTEXF_POINT, 0, 6, 0x80FFFFFF, D3DFMT_R5G6B5);
}
BENCHMARK(BM_SixFullScreenLayers16Bit)->Unit(benchmark::kMicrosecond);

// A quarter-size picture stretched back over the frame, as the blurs draw
// it: the texels (0, 0) to (200, 150) of a 256 x 256 texture drawn bilinear
// over 800 x 600 (four pixels a texel each way), blended source alpha over
// inverse source alpha with `color` (opaque white, or white at half
// opacity).  Texels opaque, a smooth picture.
void StretchQuarter(benchmark::State& state, DWORD color) {
    Scene scene;
    scene.Filter(D3DTEXF_LINEAR);
    IDirect3DDevice8* d = scene.device();
    IDirect3DTexture8* quarter = nullptr;
    d->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &quarter);
    Fill(quarter, 256, 256,
         [](UINT x, UINT y) { return 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x + y) & 0xFF); });
    d->SetTexture(0, quarter);
    const float u = 200.0f / 256.0f, v = 150.0f / 256.0f;
    const Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, color, 0, 0},
                            {kW - 0.5f, -0.5f, 0, 1, color, u, 0},
                            {-0.5f, kH - 0.5f, 0, 1, color, 0, v},
                            {kW - 0.5f, kH - 0.5f, 0, 1, color, u, v}};
    for (auto _ : state) d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    d->SetTexture(0, nullptr);
    quarter->Release();
}
void BM_BilinearStretchQuarterOpaque(benchmark::State& state) { StretchQuarter(state, 0xFFFFFFFF); }
BENCHMARK(BM_BilinearStretchQuarterOpaque)->Unit(benchmark::kMicrosecond);
void BM_BilinearStretchQuarterHalf(benchmark::State& state) { StretchQuarter(state, 0x80FFFFFF); }
BENCHMARK(BM_BilinearStretchQuarterHalf)->Unit(benchmark::kMicrosecond);

// The other way: 800 x 600 pictures (opaque texels) drawn bilinear into a
// 200 x 150 render texture, blended with opaque white, as the blurs shrink
// each picture: four pictures in turn, so that their texels come from
// beyond the core's own caches, as a frame's do.
void BM_BilinearShrinkToQuarter(benchmark::State& state) {
    Scene scene;
    scene.Filter(D3DTEXF_LINEAR);
    IDirect3DDevice8* d = scene.device();
    IDirect3DTexture8* pictures[4];
    for (int i = 0; i < 4; ++i) {
        pictures[i] = MakeTexture(d);
        Fill(pictures[i], kW, kH, [&](UINT x, UINT y) {
            return 0xFF000000u | ((x * 7 + i) & 0xFF) << 16 | (y * 3 & 0xFF) << 8 | ((x ^ y) & 0xFF);
        });
    }
    IDirect3DTexture8* quarter = nullptr;
    IDirect3DSurface8* surface = nullptr;
    IDirect3DSurface8* back = nullptr;
    d->CreateTexture(256, 256, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &quarter);
    quarter->GetSurfaceLevel(0, &surface);
    d->GetRenderTarget(&back);
    d->SetRenderTarget(surface, nullptr);
    const float u = kW / 1024.0f, v = kH / 1024.0f;
    const Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                            {199.5f, -0.5f, 0, 1, 0xFFFFFFFF, u, 0},
                            {-0.5f, 149.5f, 0, 1, 0xFFFFFFFF, 0, v},
                            {199.5f, 149.5f, 0, 1, 0xFFFFFFFF, u, v}};
    int next = 0;
    for (auto _ : state) {
        d->SetTexture(0, pictures[next++ & 3]);
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    }
    d->SetTexture(0, nullptr);
    d->SetRenderTarget(back, nullptr);
    back->Release();
    surface->Release();
    quarter->Release();
    for (IDirect3DTexture8* picture : pictures) picture->Release();
}
BENCHMARK(BM_BilinearShrinkToQuarter)->Unit(benchmark::kMicrosecond);

// The clear that starts every frame.
void BM_ClearBackBuffer(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) scene.device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
}
BENCHMARK(BM_ClearBackBuffer)->Unit(benchmark::kMicrosecond);

// The general path alone, for comparison.
void BM_TexturedAlphaBlendedQuadGeneralPath(benchmark::State& state) {
    DrawLayers(state, D3DTEXF_POINT, 0, 1, 0xC0FFFFFF, D3DFMT_X8R8G8B8, d3d8::SpanMode::General);
}
BENCHMARK(BM_TexturedAlphaBlendedQuadGeneralPath)->Unit(benchmark::kMillisecond);

}  // namespace
