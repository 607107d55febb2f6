// The transition kernels on an 800x600 frame (the picture in X8R8G8B8 into
// an A8R8G8B8 texture, as the transitions draw it) against a frame copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/kernels/transition/TransitionBlit.h"
#include "engine/pixel/MulTable.h"

namespace {

namespace gfx = TovoGameSDK4th::Base::Graphics;

// kPitch counts bytes: 800 pixels of 4 bytes make 3200, with no padding between rows.
constexpr int kW = 800, kH = 600, kPitch = kW * 4;

// The buffers the benchmarks share. The fixed seed gives the same picture and rule in each run, so
// timings stay comparable.
struct Frame {
    std::vector<uint32_t> dst, src;
    std::vector<uint8_t> rule;
    Frame() : dst(kW * kH), src(kW * kH), rule(kW * kH) {
        gfx::InitBlendTables();
        std::mt19937 rng(1);
        // The mask keeps the X byte of X8R8G8B8 zero: 0x89ABCDEF becomes 0x00ABCDEF.
        for (auto& p : src) p = rng() & 0xFFFFFF;
        for (auto& r : rule) r = static_cast<uint8_t>(rng());
    }
    uint8_t* Dst() { return reinterpret_cast<uint8_t*>(dst.data()); }
    const uint8_t* Src() const { return reinterpret_cast<const uint8_t*>(src.data()); }
};

// Built on the first call, which each benchmark makes before its loop, so filling the buffers and
// tables is not timed.
Frame& TheFrame() {
    static Frame frame;
    return frame;
}

void SetFrameBytes(benchmark::State& state) {
    // One pass counts 800 * 600 * 4 = 1,920,000 bytes. The cast comes first because an int product
    // would overflow from 1,119 passes on.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
}

template <class Op>
void BM_Transition(benchmark::State& state) {
    Frame& f = TheFrame();
    for (auto _ : state) {
        // Inside the loop, so the clear is part of the measured time; without it the second pass
        // would start from the first one's output.
        std::memset(f.Dst(), 0, f.dst.size() * 4);  // the caller's fresh, cleared texture
        benchmark::DoNotOptimize(gfx::DispatchBlit(Op{}, f.Dst(), f.Src(), gfx::PixelFormat::A8R8G8B8,
                                                   gfx::PixelFormat::X8R8G8B8, nullptr, nullptr, false, 0, kW, kH,
                                                   kW, kH, kPitch, kPitch, 0, 0, 0, 0, RECT{0, 0, kW, kH},
                                                   RECT{0, 0, kW, kH}, 255, static_cast<int>(state.range(0))));
        benchmark::ClobberMemory();
    }
    SetFrameBytes(state);
}

// Half the frame's size, from a rule of the frame's size.
void BM_RuleFadeAlpha(benchmark::State& state) {
    Frame& f = TheFrame();
    const gfx::BitmapFadeRule rule{f.rule.data(), kW, kH, kW, static_cast<uint8_t>(state.range(0))};
    gfx::BlitArgs a;
    a.dstBits = f.Dst();
    a.dstW = a.srcW = kW / 2, a.dstH = a.srcH = kH / 2;
    // Rows are packed at half width: 400 pixels of 4 bytes are 1600 bytes, the same as kW * 2.
    a.dstPitch = kW * 2;
    a.srcRect = a.clipRect = RECT{0, 0, kW / 2, kH / 2};
    a.param1 = 255, a.param2 = 512;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gfx::BitmapFadeAlphaDispatch(rule, gfx::PixelFormat::A8R8G8B8, 21, a));
        benchmark::ClobberMemory();
    }
    // 400 * 300 pixels of 4 bytes are 480,000 bytes, which equals kW * kH.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
}

void BM_MemcpyFrame(benchmark::State& state) {
    Frame& f = TheFrame();
    for (auto _ : state) {
        std::memcpy(f.dst.data(), f.src.data(), f.dst.size() * 4);
        benchmark::ClobberMemory();
    }
    SetFrameBytes(state);
}

}  // namespace

BENCHMARK(BM_MemcpyFrame);
BENCHMARK_TEMPLATE(BM_Transition, gfx::TransBit1Blit)->Arg(512)->Arg(1024);
BENCHMARK_TEMPLATE(BM_Transition, gfx::TransBit2Blit)->Arg(512);
BENCHMARK_TEMPLATE(BM_Transition, gfx::TransBit3Blit)->Arg(512);
BENCHMARK_TEMPLATE(BM_Transition, gfx::ZyamiZyami1Blit)->Arg(768)->Arg(1024);
BENCHMARK_TEMPLATE(BM_Transition, gfx::ZyamiZyami2Blit)->Arg(768);
BENCHMARK(BM_RuleFadeAlpha)->Arg(255)->Arg(0);
