// Every effect picture requested through the picture manager and drawn on
// the software device for a few frames: the frames are the same in two runs
// with the same seeds, and the same whichever pixel kernels the device
// takes (general path, SSE2, AVX2, AVX-512 where the processor has them).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/scenario/Aura.h"
#include "engine/scenario/ParticleBase.h"
#include "engine/scenario/TalkCgImageEffect.h"
#include "platform/d3d8/SpanKernel.h"
#include "engine/pixel/MulTable.h"
#include "engine/scenario/TalkCgImageManager.h"
#include "engine/tasks/TexturePool.h"
#include "tests/engine/graphics/TextureFixture.h"

namespace {

using namespace DuruZudo;
using gloam::testing::BmpSpec;
using gloam::testing::MakeBmp;

constexpr int kFrames = 6;

// load creates the effect in the manager it is given and returns whether that worked, so one scene
// can be replayed in a fresh manager.
struct EffectScene {
    const char* name;
    std::function<bool(CTalkCgImageManager&)> load;
};

class EffectRenderTest : public gloam::testing::TextureFixtureT<200, 150> {
public:
    // Public because Scenes, a free function, calls it from outside the fixture.
    static ParticleInitializeInfo Particles(float x, float y);

protected:
    void SetUp() override {
        TovoGameSDK4th::Base::Graphics::InitBlendTables();
        TextureFixtureT::SetUp();
        // The scenes name their files relative to the current directory, so the folder is entered
        // before any of them loads.
        here.emplace(dir.Path());
        WriteFiles();
        config.SetEffect(true);
    }
    void TearDown() override {
        // The span mode outlives the fixture, and the test ends in the last mode it tried; without
        // this line later tests in the process would draw with it.
        d3d8::SetSpanMode(d3d8::SpanMode::Auto);
        here.reset();
        TextureFixtureT::TearDown();
    }
    static BmpSpec Picture(int w, int h, int salt) {
        BmpSpec spec;
        spec.width = w, spec.height = h;
        // The casts keep the low 8 bits, so the ramps wrap: x = 40 with salt 1 gives 281, stored
        // as 25. The salt is captured by value because the function outlives this call.
        spec.colour = [salt](int x, int y) {
            return gloam::testing::Bgr{static_cast<uint8_t>(x * 7 + salt), static_cast<uint8_t>(y * 5 + salt * 3),
                                       static_cast<uint8_t>((x ^ y) * 3 + 40)};
        };
        return spec;
    }
    void Put(const std::string& name, int w, int h, int salt) { dir.Write(name, MakeBmp(Picture(w, h, salt))); }
    void WriteFiles() {
        Put("anm/sparkle.bmp", 64, 16, 1);
        dir.Write("anm/sparkle.txt", "#anime_text\n#init anm\\sparkle.bmp 4 1\n#frame 0 0 0 0 0 255 2\n"
                                     "#frame 0 1 0 4 2 200 1\n#frame 0 2 0 8 4 255 2\n#frame 0 3 0 0 0 128 1\n");
        Put("sys/noise2_small.bmp", 200, 150, 2);
        Put("bg/cloud.bmp", 120, 60, 3);
        Put("parts/0_000_000.bmp", 8, 8, 4);
        Put("parts/0_000_001.bmp", 12, 12, 5);
        Put("parts/0_000_002.bmp", 16, 16, 6);
        Put("sys/rain.bmp", 404, 6, 7);
        Put("ev/fire.bmp", 60, 80, 8);
        Put("ev/fire_ol.bmp", 60, 80, 9);
        dir.Write("ev/fire.txt", "fire\n#aura_pos\n40 0 30\n60 30 60\n##\n");
        Put("ptc/star.bmp", 8, 8, 10);
        Put("ptc/dot.bmp", 4, 4, 11);
        for (const char* name : {"zanobj/zan005-000.bmp", "zanobj/zan005-001.bmp", "zanobj/zan005-002.bmp",
                                 "zanobj/zan007-000.bmp", "zanobj/zan003-000.bmp", "zanobj/zan002-000.bmp",
                                 "zanobj/zan002-001.bmp", "zanobj/zan002-002.bmp", "zanobj/zan002-003.bmp",
                                 "zanobj/zan001-003.bmp", "zan/zan000-003.bmp", "zan/zan000-004.bmp",
                                 "zan/zan000-002.bmp", "zan/zan004-000.bmp"}) {
            // The salt comes from the length of the name: 21 characters give 273 and 18 give 234,
            // so pictures of the same folder in this list share one pattern.
            Put(name, 200, 150, static_cast<int>(std::string(name).size()) * 13);
        }
        Put("zanobj/zan006-000.bmp", 32, 32, 12);
        Put("zanobj/zan006-001.bmp", 24, 24, 13);
    }
    // The frame hashes of the scene: made, then updated and drawn kFrames times.
    std::vector<uint64_t> Play(const EffectScene& scene) {
        // State that would carry over from one run to the next is set anew: the effect seed, the
        // flip that auras share, the pool and the manager. The pool is declared before the manager
        // that is given its address, so it is destroyed after it.
        const ScopedEffectSeed seed(1234);
        CAura::SetSharedFlip(false);
        CTexturePool pool;
        CTalkCgImageManager manager(&config, &pool);
        std::vector<uint64_t> hashes;
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function has one to
        // return.
        EXPECT_TRUE(scene.load(manager));
        for (int frame = 0; frame < kFrames; ++frame) {
            manager.Update();
            Render(0xff102030, [&] { manager.Draw(); });
            uint64_t h = 1469598103934665603ull;
            // Xor followed by multiply makes the place of a pixel count as well as its colour, and
            // unsigned overflow simply wraps. The hashes are compared only with each other, so no
            // expected value is stored.
            for (uint32_t p : capture.pixels) h = (h ^ p) * 1099511628211ull;
            hashes.push_back(h);
        }
        return hashes;
    }

    DuruZudo::CConfigData config;
    std::optional<ScopedCurrentDirectory> here;
};

// x and y place the emitter; the scenes pass 100 and 75, the middle of the 200 by 150 target.
ParticleInitializeInfo EffectRenderTest::Particles(float x, float y) {
    ParticleInitializeInfo info;
    info.textures[0] = "ptc\\star.bmp";
    info.textures[1] = "ptc\\dot.bmp";
    info.speedFactor = 0.5f;
    info.wobbleFactor = 0.3f;
    info.direction = 0;
    info.windowWidth = 0;
    info.rate = 1500;
    info.emitterX = x, info.emitterY = y;
    return info;
}

std::vector<EffectScene> Scenes() {
    // Places the picture and shows it at once. It returns true so that it can follow a load with
    // &&, which skips it when the load failed. The scenes copy it, since they outlive this
    // function.
    const auto shown = [](CTalkCgImageManager& m, int id, int x, int y) {
        m.SetPosition(id, x, y);
        m.ShowNow(id);
        return true;
    };
    return {
        {"layout animation", [=](CTalkCgImageManager& m) {
             return m.LoadAnime2(50, true, "anm\\sparkle.txt", 1000, true) && shown(m, 50, 30, 40);
         }},
        {"noise", [](CTalkCgImageManager& m) { return m.LoadNoise(10000, true, 200, 150); }},
        {"noise of an image", [](CTalkCgImageManager& m) { return m.LoadNoiseEx(10000, true, "bg\\cloud.bmp", 200, 150); }},
        {"scroll x", [](CTalkCgImageManager& m) { return m.LoadScrollX(150, true, "bg\\cloud.bmp", 3.5f); }},
        {"scroll y", [](CTalkCgImageManager& m) { return m.LoadScrollY(150, true, "bg\\cloud.bmp", -2.0f); }},
        {"sand", [](CTalkCgImageManager& m) { return m.LoadSand(9998, true, 400, 0, 2000, 1); }},
        {"rain", [](CTalkCgImageManager& m) { return m.LoadRain(9997, true, 600, 40, 3000, 1); }},
        {"streaks", [](CTalkCgImageManager& m) { return m.LoadRainEx(9996, true, 900, 0, 600, 300, 75, 1); }},
        {"aura", [=](CTalkCgImageManager& m) { return m.LoadAura(500, true, "ev\\fire.bmp", 2) && shown(m, 500, 70, 40); }},
        {"slash 1", [](CTalkCgImageManager& m) { return m.LoadZangeki(100001, true, 0, 0, 0); }},
        {"slash 2", [](CTalkCgImageManager& m) { return m.LoadZangeki(100001, true, 1, 0, 4); }},
        {"slash 3", [](CTalkCgImageManager& m) { return m.LoadZangeki(100001, true, 2, 1, 0); }},
        {"slash 4", [](CTalkCgImageManager& m) { return m.LoadZangeki(100001, true, 3, 0, 0); }},
        {"slash 5", [](CTalkCgImageManager& m) { return m.LoadZangeki(100001, true, 4, 0, 10); }},
        {"stream", [](CTalkCgImageManager& m) {
             return m.LoadParticle(900, true, 4, EffectRenderTest::Particles(100, 75), 0);
         }},
        {"pre-filled stream", [](CTalkCgImageManager& m) {
             return m.LoadParticle(901, true, 5, EffectRenderTest::Particles(100, 75), 0);
         }},
        {"fountain", [](CTalkCgImageManager& m) {
             return m.LoadParticle(902, true, 2, EffectRenderTest::Particles(100, 75), 0);
         }},
    };
}

TEST_F(EffectRenderTest, FramesAreTheSameInTwoRunsAndAtEveryKernelLevel) {
    std::vector<d3d8::SpanMode> modes = {d3d8::SpanMode::General, d3d8::SpanMode::Sse2};
    // A kernel the processor lacks would end the test with an illegal instruction, so these levels
    // are added only after asking for them. The AVX-512 level needs both the F and the BW part.
    if (__builtin_cpu_supports("avx2")) modes.push_back(d3d8::SpanMode::Avx2);
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) modes.push_back(d3d8::SpanMode::Avx512);
    for (const EffectScene& scene : Scenes()) {
        SCOPED_TRACE(scene.name);
        // The scene before this one left the last mode of its loop set, so the reference runs go
        // back to Auto.
        d3d8::SetSpanMode(d3d8::SpanMode::Auto);
        const std::vector<uint64_t> first = Play(scene);
        EXPECT_EQ(Play(scene), first) << "two runs";
        bool changes = false;
        // Equal hashes alone would also pass for an effect that draws nothing or stands still, so
        // some frame has to differ from the first. Scenes whose name starts with slash are
        // excused, which makes the names in Scenes part of the check.
        for (size_t i = 1; i < first.size(); ++i) changes = changes || first[i] != first[0];
        EXPECT_TRUE(changes || std::string(scene.name).rfind("slash", 0) == 0) << "the effect moves";
        for (d3d8::SpanMode mode : modes) {
            SCOPED_TRACE(static_cast<int>(mode));
            d3d8::SetSpanMode(mode);
            EXPECT_EQ(Play(scene), first);
        }
    }
}

}  // namespace
