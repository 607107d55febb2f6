// One frame of every transition effect at progress 512 on the software
// device, 800 x 600, between the title's and the logo's backgrounds of the
// demo game (the rule fade by its first rule image, full edge): the frame is
// cleared, the picture the effect leaves in view drawn, then the effect.
// The "ps1.1" and "three-stages" rows run the effects whose path a smaller
// device changes (rule mask, software noise, plain blur). Goal: every frame
// under 2 ms on one core; run pinned (taskset -c 2) on the release tree.
//
// Figures (2026-12-15 evening, the release tree after this day's rounds,
// pinned to one core, CPU ms a frame, AVX-512 / GLOAM_SIMD=avx2; one run
// while the machine built another tree (load about 9) and two to three on
// the quiet machine, the range over them; platform/d3d8/Performance.md has
// each round's before and after):
//   under 2 ms at both levels: every id of the full device but those
//     below, every "three-stages" row (plain blurs 0.8-1.3 / 1.2-1.8) and
//     the software noise 54 (1.2 / 1.1); the waves 4 and 5 1.1 / 1.5, the
//     triangle breaks 0.9-1.1 / 1.1-1.2, the dissolves 3 and 4 0.9-1.0 /
//     1.4-1.9, zoom 3 0.8 / 1.8-1.9
//   later (22:20-22:30, load 5-8, medians of three repetitions, four
//     rounds alternating with the build before; the random rows are drawn
//     from clock-seeded generators, so a frame's blocks vary between runs):
//     random block dissolve (5) 0.8-1.4 / 0.9-1.5 (was 1.2-2.7 / 1.2-3.7),
//     noise 54 shaded 0.8-1.2 / 1.1-1.7 (was 1.1-1.75 / 1.3-2.5), shaded
//     noise 55 1.1-1.85 / 1.4-2.6, 1.4-1.5 at AVX2 in the quieter rounds
//     (was 2.2-4.0 / 2.7-5.3: its noise texture read down a column)
//   the waves, over the goal before their strips were drawn together:
//     wave 6 (17) 1.8 / 1.8-2.6 (was 16 / 13); on the Intel host
//       (2026-12-16 00:20, load 2) 1.9-2.3 / 1.9-2.0, was 2.4 / 2.4-2.6
//       (runs of 16 rectangle rows, stepped texel rows); wave 5 (16)
//       1.2-1.3 / 1.3-1.4, was 1.4 / 1.5-1.6; on the Intel host
//       (2026-12-16 05:12, load 2-4, core 4, medians of seven, four rounds
//       alternating with main; nested lock entries counted, opaque texels
//       blended by constant factors): wave 6 1.74-2.06 / 1.68-1.92 (main
//       1.93-2.12 / 1.83-2.35; fastest 1.70-1.86 / 1.64-1.78), waves 4
//       and 5 1.0-1.5 / 1.1-1.6 (fastest 1.0-1.15 / 1.05-1.2, main
//       1.15-1.35 / 1.2-1.25)
//   under 2 ms since the strips went to the device 32 a call and were drawn
//     a band of rows across them (Intel host, 2026-12-16 10:37, load 1-1.5,
//     core 3, medians of seven, three rounds alternating with 9f19336):
//     wave 6 (17) 1.07-1.29 / 1.16-1.24 (was 1.63-1.80 / 1.73-1.80), waves
//     4 and 5 0.76-0.85 / 0.82-1.10 (were 1.04-1.23 / 1.07-1.18)
//   over the goal:
//     shaded blurs 38 to 40 (19 passes of a four-tap program over each
//       picture, a direction): 2026-12-16 08:24 (Intel host, load 2-3,
//       core 5, fastest of five, three rounds alternating with a96d139):
//       AVX2 5.5-5.8 (8.6 in one round) / 5.2-5.8 / 10.3-11.1 (a96d139
//       7.5-12.2 / 6.8-7.7 / 13.6-15.2), AVX-512 4.5-5.6 / 4.0-4.3 /
//       7.8-9.9 (6.1-6.9 / 5.1-5.5 / 10.9-12.2): the taps' runs kept for
//       the draw's rows, row code made for the bounds of the weights, the
//       stretch's opaque registers copied; the rounds before (25-58 /
//       27-99 ms at first) are in platform/d3d8/Performance.md; 10:03
//       (core 4, load 2-3, medians of five, three rounds alternating with
//       main; the bilinear tap weighed without shuffles): AVX2 5.5-6.6 /
//       5.0-5.8 / 9.9-10.1, AVX-512 4.3-4.7 / 4.0-4.6 / 7.9-8.8, main in
//       noise of them (its taps never read on texel centres)
//   the rule fade's mask (ps1.1/2): 1.0 / 1.3-1.4 (was 3.3-3.6 / 3.4-3.6
//     the same minutes, 32 before the block shading; 1.7-1.9 / 1.5-2.4 at a
//     load of 9-11) and the software column noise (ps1.1/55): 0.9-1.0 /
//     0.9-1.1 (was 1.5-1.7 / 1.5-1.6 the same minutes): under 2 ms at both
//     levels since the vectorised block stages and the noise's strips
//   on the Intel host (2026-12-16 00:35, load 1-2, medians of three, runs
//     10-40% apart): shaded blurs 38-40 8.5-19 / 12-26; wave 6 2.3-3.0 /
//     2.3; within noise of 2 ms at one level or both: the shaded noise 55
//     (2.2 / 1.8), the rule fade's mask (2.0 / 1.8), the plain blurs (1.7-2.0
//     / 1.8), the mosaic fade 3 and the triangle-break fade 1 (2.0 at AVX2)
//   on the Intel host (2026-12-16 02:07-02:16, load 2.2-2.9, medians of
//     three, two rounds alternating with the build before; the upright
//     rectangles, straight stage texels, ordered dissolves in fours):
//     plain blurs (three-stages) 0.5-1.0 / 0.7-1.15 (were 1.3-2.0 /
//     1.6-2.75), zoom 3 (53) 0.8-0.9 / 0.9-1.0 (were 1.3-1.5 / 1.7-2.6),
//     mosaic fades 1 and 3 (7, 11) 0.4-0.7 / 0.4-0.85 (were 1.1-2.1 /
//     1.2-1.75), dissolves 1 and 2 (3, 4) 1.1-1.4 / 1.35-1.6 (were 1.7-1.9 /
//     1.5-2.2), the rule fade's mask (ps1.1/2, four rounds) median 1.53 / 2.0
//     (was 1.80 / 2.17); still at 2 ms or over: wave 6 (17) 1.9-2.3 / 1.9-2.0
//     and the rule fade's mask at AVX2
//   on the Intel host (2026-12-16 03:03, load 3.9-4.2, core 3, medians of
//     seven, four rounds alternating with main): the rule fade's mask
//     (ps1.1/2) 1.39-1.48 at AVX2 (main 1.49-1.67; the mask read a texel
//     twice from its row), at AVX-512 1.34-1.41 (main 1.34-1.35)
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/base/AppBase.h"
#include "engine/base/AppManager.h"
#include "engine/base/Window.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/Direct3D8.h"
#include "engine/graphics/Direct3DDrawFrame.h"
#include "engine/graphics/TextureSingle.h"
#include "engine/kernels/transition/BitmapFadeInfo.h"
#include "engine/transitions/Trans3DFactory.h"
#include "platform/d3d8/Settings.h"
#include "platform/window/Window.h"
#include "tests/support/WindowOnlyApp.h"

namespace {

namespace AppFrame = TovoGameSDK4th::Base::AppFrame;
namespace Graphics = TovoGameSDK4th::Base::Graphics;
using Graphics::Graphics3D::CDirect3DDrawFrame;
using Graphics::Graphics3D::CTextureSingle;

constexpr int kW = 800, kH = 600;
constexpr int kProgress = 512;

// The headless window, the device of the capabilities last asked for, the
// two pictures and the rule; made once, the device again when a row asks
// for other capabilities.
class Stage {
public:
    static Stage& Get() {
        static Stage stage;
        return stage;
    }
    // False when the demo game's pictures cannot be loaded.
    bool Enter(const std::string& variant, const std::function<void(D3DCAPS8&)>& caps) {
        if (m_Frame != nullptr && variant == m_Variant) return m_Ready;
        m_Old.reset(), m_New.reset(), m_Frame.reset();
        Graphics::Graphics3D::CDirect3DManager::Release(m_Window.GetHWnd());
        d3d8::CurrentSettings().caps = d3d8::DefaultSettings().caps;
        caps(d3d8::CurrentSettings().caps);
        m_Frame = std::make_unique<CDirect3DDrawFrame>();
        m_Variant = variant;
        m_Old = std::make_unique<CTextureSingle>();
        m_New = std::make_unique<CTextureSingle>();
        m_Ready = m_Frame->GetDevice() != nullptr && m_Old->Load("obj\\b_000_000.bmp", 21, 1, false) &&
                  m_New->Load("obj\\a_000_000.bmp", 21, 1, false) &&
                  Graphics::LoadBitmapFade("rule\\r_000.bmp", kW, kH);
        Graphics::SetBitmapFadeParam(255);
        return m_Ready;
    }
    // One frame of `effect` at the benchmark's progress.
    bool Frame(DuruZudo::ITrans3DBase* effect) {
        auto* device = m_Frame->GetDevice();
        if (!m_Frame->BeginScene()) return false;
        m_Frame->Clear(0xFF000000);
        // Some effects report a frame they left unfinished by design (the
        // staggered blinds); their callers do not look at the result.
        switch (effect->GetDrawType()) {
            case DuruZudo::Trans3DDrawOld:
                m_New->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
                effect->DrawOld(device, m_Old.get(), kProgress);
                break;
            case DuruZudo::Trans3DDrawNew:
                m_Old->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
                effect->DrawNew(device, m_New.get(), kProgress);
                break;
            case DuruZudo::Trans3DDrawOldNew:
                effect->DrawOldNew(device, m_Old.get(), m_New.get(), kProgress);
                break;
            default:
                m_New->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
                effect->DrawNone(device, kProgress);
                break;
        }
        return m_Frame->EndScene();
    }

private:
    Stage() : m_App(&m_Window) {
        chdir(GLOAM_DEMO_DIR);
        window::Startup(window::Backend::kHeadless);
        d3d8::ResetSettings();
        AppFrame::CWindowInfo info;
        info.m_Width = kW, info.m_Height = kH;
        m_Window.Create(info);
        m_Window.SetClientSize(kW, kH);
        SetActiveWindow(m_Window.GetHWnd());
        AppFrame::RegisterApp(&m_App);
        d3d8::ResetSettings();
        d3d8::CurrentSettings().clientSize = [](HWND) { return SIZE{kW, kH}; };
    }

    AppFrame::CWindow m_Window;
    gloam::testing::WindowOnlyApp m_App;
    std::unique_ptr<CDirect3DDrawFrame> m_Frame;
    std::unique_ptr<CTextureSingle> m_Old, m_New;
    std::string m_Variant;
    bool m_Ready = false;
};

void RunEffect(benchmark::State& state, int id, const std::string& variant,
               const std::function<void(D3DCAPS8&)>& caps) {
    Stage& stage = Stage::Get();
    if (!stage.Enter(variant, caps)) {
        state.SkipWithError("the demo game's pictures or rule did not load");
        return;
    }
    DuruZudo::CTrans3DFactory factory;
    DuruZudo::ITrans3DBase* effect = factory.Create(id);
    for (auto _ : state) {
        if (!stage.Frame(effect)) {
            state.SkipWithError("the frame failed");
            break;
        }
    }
    factory.Release(effect);
}

// "<variant>/<id> <script name>" for every id of the variant.
void RegisterVariant(const char* variant, std::function<void(D3DCAPS8&)> caps, std::initializer_list<int> ids) {
    for (const DuruZudo::Trans3DName& n : DuruZudo::Trans3DNameTable) {
        if (ids.size() != 0 && std::find(ids.begin(), ids.end(), n.id) == ids.end()) continue;
        const std::string name = std::string(variant) + "/" + std::to_string(n.id) + " " + n.name;
        benchmark::RegisterBenchmark(name.c_str(), [id = n.id, v = std::string(variant), caps](benchmark::State& s) {
            RunEffect(s, id, v, caps);
        })->Unit(benchmark::kMillisecond);
    }
}

[[maybe_unused]] const bool g_Registered = [] {
    RegisterVariant("full", [](D3DCAPS8&) {}, {});
    RegisterVariant("ps1.1", [](D3DCAPS8& c) { c.PixelShaderVersion = 0xFFFF0101; }, {2, 54, 55});
    RegisterVariant("three-stages", [](D3DCAPS8& c) { c.MaxTextureBlendStages = 3; }, {38, 39, 40});
    return true;
}();

}  // namespace
