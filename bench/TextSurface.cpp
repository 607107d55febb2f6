// One message character rendered as the message layer renders it: a text
// surface of one kanji, plain and outlined, at the demo's size (24), at ten
// times it and at the largest the settings allow (the height of a 1080-row
// display).  The message layer renders each character of a message once;
// at the largest size the texture pool holds seven, so seven such outlined
// characters are what a message at that size costs at most.  Goal: the
// largest outlined character within 20 ms, so that such a message costs
// under ten frames once.
//
// Run it pinned and alone where the machine allows:
//   taskset -c 3 build/release/bench/bench_TextSurface
//
// Measured (release, one pinned core of a shared 8-core machine at a load
// average of 4-6, two runs each, 2026-12-18), processor time a character:
//                   before          after
//   plain 24        0.006-0.007 ms  0.006 ms
//   plain 240       1.8 ms          0.28 ms
//   plain 1080      7.6-7.8 ms      6.0-6.6 ms
//   outline 24      0.019 ms        0.015-0.016 ms
//   outline 240     0.92-0.96 ms    0.69 ms
//   outline 1080    18.4-18.7 ms    13.2-13.3 ms
// Before: the outline was a plain text surface stamped five times by
// surface blend blits, and every new section and surface was cleared by a
// pass of its own (a section of the plain 240 lies on fresh pages each
// time, and its clearing faulted them in).  After: the stamps blend the
// colours through the glyphs' coverage, and new pixel memory comes zeroed
// from the system.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/graphics/TextSurface.h"
#include "engine/pixel/MulTable.h"
#include "platform/os/ShiftJis.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics;
using Graphics2D::CTextSurface;

void BM_Character(benchmark::State& state) {
    InitBlendTables();
    const int size = static_cast<int>(state.range(0));
    const int kind = static_cast<int>(state.range(1));
    const std::string character = SJIS("表");
    CTextSurface surface;
    surface.m_Font.SetSize(size, 0);
    for (auto _ : state) {
        if (!surface.Create(character, kind, 0, PixelFormat::X8R8G8B8, false)) {
            state.SkipWithError("the character was not rendered");
            break;
        }
    }
    state.counters["pixels"] = static_cast<double>(surface.GetSize().cx) * surface.GetSize().cy;
}

BENCHMARK(BM_Character)
    ->ArgNames({"size", "kind"})
    ->ArgsProduct({{24, 240, 1080}, {Graphics2D::TextPlain, Graphics2D::TextOutline}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
