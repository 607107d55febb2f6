// The heaviest frame of the effect pictures on the software device at
// 800x600: a stream of about 1 000 particles, a rain field and an aura
// picture with its strips and outline, each updated and drawn once a frame
// through the picture manager.  Goal: under 3 ms on one core.  Run it as
// well with GLOAM_SIMD=avx2 to see the frame without the AVX-512 kernels.
//
// Figures (release build, pinned to one core of the shared 8-core build
// machine, AMD Zen 5 with AVX-512, CPU-time medians of 3 repetitions,
// 2026-12-15; about 930 particles, the rain at most 1 000 drops):
//                       quiet machine    load 17, AVX-512    load 17, GLOAM_SIMD=avx2
//   all three           3.4 ms           6.3-6.6 ms          8.5-9.0 ms
//   particles only      0.33 ms          0.50-0.54 ms        0.56-0.57 ms
//   rain only           2.8 ms           5.0-5.6 ms          6.8-7.2 ms
//   aura only           0.38 ms          0.65-0.69 ms        0.87-0.94 ms
// The rain is most of the frame: each drop on the canvas is one small
// rotated, filtered quad, and about a third of a drop's time went to the
// device's per-draw state setters (their locks and allocations), not to
// pixels. With the setters' call names spelled out only for a failure's
// log line (load 63, alternating with the build before, best of four):
// all three 3.97 -> 2.90 ms (GLOAM_SIMD=avx2 5.20 -> 4.24), the rain alone
// 3.09 -> 2.19 ms (4.36 -> 3.39); the setters' locks are the rest.  Drops wholly off the canvas are not drawn at all: before that
// the rain alone took 13 ms (28 ms while every thread-id lookup asked the
// kernel).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/scenario/ConfigData.h"
#include "engine/scenario/ParticleBase.h"
#include "engine/scenario/TalkCgImageEffect.h"
#include "engine/scenario/TalkCgImageManager.h"
#include "engine/scenario/TalkCgImageParticle1.h"
#include "engine/tasks/TexturePool.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/HeadlessDevice.h"

namespace {

using namespace DuruZudo;

constexpr int kW = 800, kH = 600;

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

gloam::testing::BmpSpec Picture(int w, int h, uint32_t rgb) {
    gloam::testing::BmpSpec spec;
    spec.width = w, spec.height = h;
    spec.colour = [rgb](int x, int y) {
        const uint8_t shade = static_cast<uint8_t>(128 + ((x ^ y) & 63));
        return gloam::testing::Bgr{static_cast<uint8_t>((rgb & 0xff) * shade / 255),
                                   static_cast<uint8_t>((rgb >> 8 & 0xff) * shade / 255),
                                   static_cast<uint8_t>((rgb >> 16 & 0xff) * shade / 255)};
    };
    return spec;
}

// The window, the device, the game's files in a folder of their own and a
// picture manager with the three effects.
class Stage {
public:
    Stage() : m_Folder(std::filesystem::temp_directory_path() / ("gloam-effect-bench-" + std::to_string(getpid()))) {
        WriteFiles();
        std::filesystem::current_path(m_Folder);
        m_Config.SetEffect(true);
        m_Manager = std::make_unique<CTalkCgImageManager>(&m_Config, &m_Pool);
    }
    ~Stage() {
        m_Manager.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    bool Load(bool particles, bool rain, bool aura) {
        const ScopedEffectSeed seed(2026);
        if (particles) {
            ParticleInitializeInfo info;
            info.textures[0] = "ptc\\star.bmp";
            info.textures[1] = "ptc\\dot.bmp";
            info.speedFactor = 1.0f;
            info.wobbleFactor = 0.5f;
            info.direction = 140;
            info.rate = 700;
            if (!m_Manager->LoadParticle(900, true, 5, info, 0)) return false;
        }
        if (rain && !m_Manager->LoadRain(9997, true, 400, 0, 1000, 1)) return false;
        if (aura) {
            if (!m_Manager->LoadAura(500, true, "ev\\aura.bmp", 0)) return false;
            m_Manager->SetPosition(500, 200, 100);
            m_Manager->ShowNow(500);
        }
        return true;
    }
    void Frame() {
        m_Manager->Update();
        m_Device.Frame().BeginScene();
        m_Device.Frame().Clear(0xff000000);
        m_Manager->Draw();
        m_Device.Frame().EndScene();
    }
    int Particles() {
        auto* p = dynamic_cast<CTalkCgImageParticle1*>(m_Manager->FindImage(900));
        return p != nullptr && p->GetSystem() != nullptr ? static_cast<int>(p->GetSystem()->GetParticles().size()) : 0;
    }

private:
    void WriteFiles() {
        const auto bmp = [&](const char* name, const gloam::testing::BmpSpec& spec) {
            WriteFile(m_Folder / name, gloam::testing::MakeBmp(spec));
        };
        bmp("ptc/star.bmp", Picture(32, 32, 0xffd080));
        bmp("ptc/dot.bmp", Picture(16, 16, 0x80c0ff));
        bmp("sys/rain.bmp", Picture(404, 6, 0xc0c0c0));
        bmp("ev/aura.bmp", Picture(300, 400, 0x806040));
        bmp("ev/aura_ol.bmp", Picture(300, 400, 0x302010));
        WriteFile(m_Folder / "ev/aura.txt", "aura\n#aura_pos\n120,0,100\n160,100,200\n120,200,300\n##\n");
    }

    std::filesystem::path m_Folder;
    gloam::testing::HeadlessDevice m_Device{kW, kH};
    CConfigData m_Config;
    CTexturePool m_Pool;
    std::unique_ptr<CTalkCgImageManager> m_Manager;
};

void Run(benchmark::State& state, bool particles, bool rain, bool aura) {
    Stage stage;
    if (!stage.Load(particles, rain, aura)) {
        state.SkipWithError("the effects cannot be made");
        return;
    }
    for (int i = 0; i < 30; ++i) stage.Frame();
    for (auto _ : state) stage.Frame();
    state.counters["particles"] = stage.Particles();
}

void BM_EffectFrame(benchmark::State& state) { Run(state, true, true, true); }
void BM_EffectFrameParticles(benchmark::State& state) { Run(state, true, false, false); }
void BM_EffectFrameRain(benchmark::State& state) { Run(state, false, true, false); }
void BM_EffectFrameAura(benchmark::State& state) { Run(state, false, false, true); }

}  // namespace

BENCHMARK(BM_EffectFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectFrameParticles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectFrameRain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectFrameAura)->Unit(benchmark::kMillisecond);
