// Software pixel kernels on an 800x600 frame against pixman's compositing and
// a plain frame copy.
//
// Goals for A8R8G8B8 blended onto X8R8G8B8 (constant opacity, and with a
// plane): faster than pixman's OVER of the same data, and within 2x of a
// memcpy of the frame. BM_BlendArgbOntoXrgbAtLevel runs each instruction-set
// level on its own; GLOAM_SIMD=avx2 (or sse2, reference) caps the level the
// dispatched benchmarks take. Measured in the release tree on a shared 8-core
// AMD EPYC (Zen 5) with AVX-512 (load average 5-10, CPU-time medians of 3
// repetitions, two runs, microseconds; ratios against memcpy in the same run):
//   memcpy of the frame                  49-50
//   constant opacity, AVX-512 (chosen)   64-76    1.3-1.5x memcpy, pixman 360-400
//   with the plane,   AVX-512 (chosen)   85-100   1.7-2.0x memcpy, pixman 490-570
//   constant opacity, AVX2              118-131   2.4-2.6x memcpy (was 2.6-2.9x)
//   with the plane,   AVX2              140-160   2.9-3.2x memcpy (was 3.4-4.0x)
//   SSE2                                350-450
// Both AVX2 forms are bound by vector instruction throughput, not memory: the
// same loop over four rows that stay in L1 takes as long, a loop that only
// reads both frames and writes the destination runs at 1.1-1.2x memcpy, and
// neither aligned stores nor prefetching changed the figures. The constant
// blend takes 20 vector operations per 8 pixels (5 of them multiplies), the
// plane adds 2-3; AVX-512 does the same work for 16 pixels.
// 2026-12-15, pinned, load average 15-25 (three rounds of
// scripts/bench-levels): AVX-512 1.34x, AVX2 2.47x (with the plane 1.90x and
// 3.28x), SSE2 7.1x. Over four rows that stay in the first-level cache the
// AVX2 loop takes as long as over the frame; one multiply left out (wrong
// bits, to measure) took 8% off, so all the operations count about alike and
// the goal of 2x at AVX2 needs about a fifth fewer, which no exact form found
// gives (platform/d3d8/Performance.md, "Alpha-only shading and the opacity
// blend, at AVX2").
// Later the same day, the weight's product started from the source's
// green-and-alpha operand (20 operations instead of 21); five rounds
// alternating with the build before, pinned, load average 10-16, medians:
// AVX2 2.55x against 2.70x (with the plane 3.06x against 3.42x), AVX-512
// 1.42x against 1.49x, SSE2 7.5x against 7.7x.  Goal 2x at AVX2: not met
// (about 2.3x quiet).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/pixel/BlendBlit.h"
#include "engine/pixel/Blit.h"
#include "engine/pixel/MulTable.h"

namespace {

namespace gfx = TovoGameSDK4th::Base::Graphics;

constexpr int kW = 800, kH = 600, kPitch = kW * 4;
constexpr int kOpacity = 200;

struct Frame {
    std::vector<uint32_t> dst, src;
    std::vector<uint8_t> plane, bmp;
    Frame() : dst(kW * kH), src(kW * kH), plane(kW * kH), bmp((kW * 3 + 3) / 4 * 4 * kH) {
        gfx::InitBlendTables();
        std::mt19937 rng(1);
        for (auto& p : dst) p = rng() & 0xFFFFFF;
        for (auto& p : src) p = rng();
        for (auto& a : plane) a = static_cast<uint8_t>(rng());
    }
    uint8_t* Dst() { return reinterpret_cast<uint8_t*>(dst.data()); }
    const uint8_t* Src() const { return reinterpret_cast<const uint8_t*>(src.data()); }
};

Frame& TheFrame() {
    static Frame frame;
    return frame;
}

void SetFrameBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
}

bool Blend(Frame& f, const uint8_t* plane) {
    return gfx::DispatchBlit(gfx::BlendBlit{}, f.Dst(), f.Src(), gfx::PixelFormat::X8R8G8B8,
                             gfx::PixelFormat::A8R8G8B8, nullptr, plane, false, 0, kW, kH, kW, kH, kPitch, kPitch, 0,
                             kW, 0, 0, RECT{0, 0, kW, kH}, RECT{0, 0, kW, kH}, kOpacity, 0);
}

void BM_BlendArgbOntoXrgb(benchmark::State& state) {
    Frame& f = TheFrame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Blend(f, nullptr));
        benchmark::ClobberMemory();
    }
    SetFrameBytes(state);
}

void BM_BlendArgbOntoXrgbWithPlane(benchmark::State& state) {
    Frame& f = TheFrame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Blend(f, f.plane.data()));
        benchmark::ClobberMemory();
    }
    SetFrameBytes(state);
}

// The same blend at one instruction-set level (1 SSE2, 2 AVX2, 3 AVX-512),
// without and with the plane.
void BM_BlendArgbOntoXrgbAtLevel(benchmark::State& state) {
    const auto level = static_cast<gfx::SimdLevel>(state.range(0));
    if (level > os::ProcessorSimdLevel()) {
        state.SkipWithError("level not supported here");
        return;
    }
    static const char* const kNames[] = {"reference", "SSE2", "AVX2", "AVX-512"};
    state.SetLabel(std::string(kNames[state.range(0)]) + (state.range(1) ? " with the plane" : ""));
    Frame& f = TheFrame();
    gfx::BlitArgs a;
    a.dstBits = f.Dst(), a.srcBits = f.Src();
    a.srcAlphaBits = state.range(1) ? f.plane.data() : nullptr;
    a.dstPitch = a.srcPitch = kPitch, a.srcAlphaPitch = kW;
    a.srcRect = RECT{0, 0, kW, kH};
    a.param1 = kOpacity;
    for (auto _ : state) {
        gfx::BlendBlitArgbOntoXrgb(a, level);
        benchmark::ClobberMemory();
    }
    SetFrameBytes(state);
}

// pixman OVER of the same source, with the opacity as a solid mask or the plane as an a8 mask.
void PixmanOver(benchmark::State& state, bool withPlane) {
    Frame& f = TheFrame();
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, f.dst.data(), kPitch);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, f.src.data(), kPitch);
    pixman_image_t* mask = nullptr;
    if (withPlane) {
        mask = pixman_image_create_bits(PIXMAN_a8, kW, kH, reinterpret_cast<uint32_t*>(f.plane.data()), kW);
    } else {
        const pixman_color_t opacity{0, 0, 0, static_cast<uint16_t>(kOpacity * 257)};
        mask = pixman_image_create_solid_fill(&opacity);
    }
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    SetFrameBytes(state);
}
void BM_PixmanOver(benchmark::State& state) { PixmanOver(state, false); }
void BM_PixmanOverWithPlane(benchmark::State& state) { PixmanOver(state, true); }

void BM_MemcpyFrame(benchmark::State& state) {
    Frame& f = TheFrame();
    for (auto _ : state) {
        std::memcpy(f.dst.data(), f.src.data(), f.dst.size() * 4);
        benchmark::ClobberMemory();
    }
    SetFrameBytes(state);
}

// The flipped copy of the frame in its own format and into a 24-bit bitmap.
void BM_FlipCopy(benchmark::State& state) {
    Frame& f = TheFrame();
    const bool bitmap = state.range(0) != 0;
    uint8_t* out = bitmap ? f.bmp.data() : f.Dst();
    const int format = bitmap ? gfx::PixelFormat::R8G8B8 : gfx::PixelFormat::X8R8G8B8;
    const int pitch = bitmap ? (kW * 3 + 3) / 4 * 4 : kPitch;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gfx::DispatchBlit(gfx::FlipConvertBlit{}, out, f.Src(), format,
                                                   gfx::PixelFormat::X8R8G8B8, nullptr, nullptr, false, 0, kW, kH, kW,
                                                   kH, pitch, kPitch, 0, 0, 0, 0, RECT{0, 0, kW, kH},
                                                   RECT{0, 0, kW, kH}, 255, 0));
        benchmark::ClobberMemory();
    }
    SetFrameBytes(state);
}

// The packed /256 kernel of the X8R8G8B8 same-format blend, for reference.
void BM_BlendXrgbOntoXrgb(benchmark::State& state) {
    Frame& f = TheFrame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(gfx::DispatchBlit(gfx::BlendBlit{}, f.Dst(), f.Src(), gfx::PixelFormat::X8R8G8B8,
                                                   gfx::PixelFormat::X8R8G8B8, nullptr, nullptr, false, 0, kW, kH, kW,
                                                   kH, kPitch, kPitch, 0, 0, 0, 0, RECT{0, 0, kW, kH},
                                                   RECT{0, 0, kW, kH}, kOpacity, 0));
        benchmark::ClobberMemory();
    }
    SetFrameBytes(state);
}

}  // namespace

BENCHMARK(BM_BlendArgbOntoXrgb);
BENCHMARK(BM_PixmanOver);
BENCHMARK(BM_BlendArgbOntoXrgbWithPlane);
BENCHMARK(BM_PixmanOverWithPlane);
BENCHMARK(BM_MemcpyFrame);
BENCHMARK(BM_FlipCopy)->Arg(0)->Arg(1);
BENCHMARK(BM_BlendXrgbOntoXrgb);
BENCHMARK(BM_BlendArgbOntoXrgbAtLevel)->ArgsProduct({{1, 2, 3}, {0, 1}});
