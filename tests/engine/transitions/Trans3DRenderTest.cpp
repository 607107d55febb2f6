// Every transition id played through a task control on the software device
// between two pictures of the demo game, its frames at progress 256, 512 and
// 768 hashed: equal from run to run and at every SIMD level (this program
// run again with GLOAM_SIMD set), on the default device and on devices with
// fewer capabilities that send the effects down their other paths; and the
// paths those devices take, by which frames come out equal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tasks/TaskControlWithTrans.h"
#include "engine/transitions/Trans3DBitmapFade.h"
#include "engine/transitions/Trans3DFactory.h"
#include "platform/os/VideoMemory.h"
#include "tests/engine/transitions/Trans3DFixture.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics::Graphics3D;
using DuruZudo::CTaskControlWithTrans;
using DuruZudo::CTrans3DFactory;
using DuruZudo::ITask;
using Caps = D3DCAPS8;
using Hashes = std::vector<uint64_t>;

// FNV-1a over a frame's pixels.
uint64_t Hash(const std::vector<uint32_t>& pixels) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : pixels) {
        for (int i = 0; i < 4; ++i) h = (h ^ ((p >> (8 * i)) & 0xFF)) * 1099511628211ull;
    }
    return h;
}

// A scene that is one picture.
class PictureScene : public ITask {
public:
    explicit PictureScene(ITexture* picture) : m_Picture(picture) {}
    void Initialize() override {}
    void Update() override {}
    void Draw() override { m_Picture->Draw(0.0f, 0.0f, 0xFFFFFFFFu); }
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

private:
    ITexture* m_Picture;
};

// A device and the ids played on it.
struct Variant {
    const char* name;
    std::function<void(Caps&)> caps;
    std::vector<int> ids;  // empty: every id from -1 to 55
    int edge = 255;        // the rule's edge
    bool rule = true;      // a rule is loaded
    std::set<std::string> refused;  // instructions the shader assembler refuses
};

const std::vector<Variant>& Variants() {
    static const std::vector<Variant> variants = {
        {"full", [](Caps&) {}, {}, 255, true, {}},
        // Tiles of at most 512 texels: the copying capture and tiled pictures
        // (some members of every family).
        {"tiled",
         [](Caps& c) { c.MaxTextureWidth = c.MaxTextureHeight = 512; },
         {1, 2, 3, 5, 7, 10, 14, 17, 19, 24, 27, 30, 36, 38, 43, 46, 53, 54},
         255,
         true,
         {}},
        {"mask", [](Caps&) {}, {2}, 128, true, {}},
        {"ps1.1", [](Caps& c) { c.PixelShaderVersion = 0xFFFF0101; }, {2, 38, 54, 55}, 255, true, {}},
        {"three-stages", [](Caps& c) { c.MaxTextureBlendStages = 3; }, {2, 38, 39, 40, 54}, 255, true, {}},
        {"one-stage", [](Caps& c) { c.MaxTextureBlendStages = 1; }, {2, 38, 54}, 255, true, {}},
        {"small",
         [](Caps& c) {
             c.DevCaps &= ~static_cast<DWORD>(D3DDEVCAPS_HWTRANSFORMANDLIGHT);
             os::SetVideoMemoryTotal(0x2800000);
         },
         {2, 6, 38, 54},
         255,
         true,
         {}},
        {"no-rule", [](Caps&) {}, {2}, 255, false, {}},
        {"refused", [](Caps&) {}, {2, 38, 54, 55}, 255, true, {"sub", "mul"}},
    };
    return variants;
}

std::vector<int> IdsOf(const Variant& v) {
    if (!v.ids.empty()) return v.ids;
    std::vector<int> all;
    for (int id = -1; id <= 55; ++id) all.push_back(id);
    return all;
}

// (variant, id) -> the hashes of the three effect frames.
using Table = std::map<std::pair<std::string, int>, Hashes>;

class Trans3DRenderTest : public gloam::testing::Trans3DDemoFixture {
protected:
    void TearDown() override {
        d3d8::CurrentSettings().refusedShaderInstructions.clear();
        Trans3DDemoFixture::TearDown();
    }
    // One frame of the control: update, then draw, presented.
    Frame Step(CTaskControlWithTrans& control) {
        return Shot([&] {
            control.Update();
            control.Draw();
        });
    }
    // The three frames of transition `id` over 4 frames (progress 256, 512
    // and 768) from the old picture to the new one.
    Hashes Play(int id) {
        draws.Restart();
        CTrans3DFactory factory;
        CTaskControlWithTrans control;
        control.SetTransFactory(&factory);
        control.AddTask(new PictureScene(oldPicture), 1, true);
        control.RemoveTaskById(1);
        control.AddNextTask(new PictureScene(newPicture), 2, true);
        EXPECT_TRUE(control.BeginTransition(id, 4));
        Hashes out;
        for (int k = 1; k < 4; ++k) out.push_back(Hash(Step(control)));
        return out;
    }
    void Enter(const Variant& v) {
        RemakeWithPictures([&](Caps& caps) {
            os::SetVideoMemoryTotal(os::kDefaultVideoMemoryBytes);
            d3d8::CurrentSettings().refusedShaderInstructions = v.refused;
            v.caps(caps);
        });
        if (!v.rule) TovoGameSDK4th::Base::Graphics::ReleaseBitmapFade();
        TovoGameSDK4th::Base::Graphics::SetBitmapFadeParam(v.edge);
    }
    // The hashes of the runs named "variant:id" (every variant's every id
    // when none is named).
    Table Render(const std::vector<std::string>& runs = {}) {
        Table table;
        for (const Variant& v : Variants()) {
            bool entered = false;
            for (int id : IdsOf(v)) {
                const std::string run = std::string(v.name) + ":" + std::to_string(id);
                if (!runs.empty() && std::find(runs.begin(), runs.end(), run) == runs.end()) continue;
                if (!entered) {
                    Enter(v);
                    entered = true;
                }
                table[{v.name, id}] = Play(id);
            }
        }
        return table;
    }
    // This program run again with the environment given, rendering the
    // runs named; the table it wrote.
    static Table RenderElsewhere(const std::string& environment, const std::string& runs) {
        const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                          ("trans3d-hashes-" + std::to_string(getpid()) + ".txt");
        const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string command = "env -u GTEST_OUTPUT " + environment + " GLOAM_TRANS3D_HASHES=" + out.string() +
                                    " GLOAM_TRANS3D_RUNS=" + runs + " " + exe +
                                    " --gtest_filter=Trans3DRenderTest.DISABLED_WriteHashes"
                                    " --gtest_also_run_disabled_tests > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        Table table;
        std::ifstream in(out);
        std::string name;
        int id = 0;
        uint64_t a = 0, b = 0, c = 0;
        while (in >> name >> id >> a >> b >> c) table[{name, id}] = Hashes{a, b, c};
        std::filesystem::remove(out);
        return table;
    }
};

std::vector<std::string> Split(const char* text) {
    std::vector<std::string> out;
    std::stringstream in(text != nullptr ? text : "");
    for (std::string word; std::getline(in, word, ',');) {
        if (!word.empty()) out.push_back(word);
    }
    return out;
}

// The other half of the SIMD comparison: run by RenderElsewhere.
TEST_F(Trans3DRenderTest, DISABLED_WriteHashes) {
    const char* path = std::getenv("GLOAM_TRANS3D_HASHES");
    ASSERT_NE(path, nullptr);
    const Table table = Render(Split(std::getenv("GLOAM_TRANS3D_RUNS")));
    std::ofstream out(path);
    for (const auto& [key, hashes] : table) {
        out << key.first << ' ' << key.second << ' ' << hashes[0] << ' ' << hashes[1] << ' ' << hashes[2] << '\n';
    }
}

TEST_F(Trans3DRenderTest, EveryIdOnEveryDeviceDrawsTheSameAtEverySimdLevel) {
    const Table table = Render();
    // Again, the effects with random numbers and kept programs.
    const Table again = Render({"full:2", "full:5", "full:30", "full:36", "full:38", "full:54", "full:55"});
    for (const auto& [key, hashes] : again) {
        EXPECT_EQ(hashes, table.at(key)) << "id " << key.second << " differs from run to run";
    }
    // The three frames differ from one another, except the flash's and the cut's.
    for (int id = 1; id <= 55; ++id) {
        const Hashes& h = table.at({"full", id});
        EXPECT_NE(h[0], h[1]) << id;
        EXPECT_NE(h[1], h[2]) << id;
    }
    // The narrowest vector paths draw every frame the same.
    const Table sse2 = RenderElsewhere("GLOAM_SIMD=sse2", "");
    EXPECT_EQ(sse2.size(), table.size());
    for (const auto& [key, hashes] : table) {
        ASSERT_EQ(sse2.count(key), 1u) << key.first << " " << key.second;
        EXPECT_EQ(sse2.at(key), hashes) << key.first << " id " << key.second << " differs at sse2";
    }
    // The middle vector width on the full device's every id.
    std::string everyId;
    for (int id = -1; id <= 55; ++id) everyId += (id == -1 ? "full:" : ",full:") + std::to_string(id);
    const Table avx2 = RenderElsewhere("GLOAM_SIMD=avx2", everyId);
    EXPECT_EQ(avx2.size(), 57u);
    for (const auto& [key, hashes] : avx2) {
        EXPECT_EQ(hashes, table.at(key)) << key.first << " id " << key.second << " differs at avx2";
    }
    // The scalar reference on a few effects without pixel programs, which
    // it runs far too slowly unvectorised in a debug build.
    const Table reference =
        RenderElsewhere("GLOAM_SIMD=reference", "full:3,full:14,full:26,full:35,one-stage:38,one-stage:54");
    EXPECT_EQ(reference.size(), 6u);
    for (const auto& [key, hashes] : reference) {
        EXPECT_EQ(hashes, table.at(key)) << key.first << " id " << key.second << " differs at the reference level";
    }

    // The paths the smaller devices take, by the frames that come out equal.
    struct Same {
        const char* variant;
        int id;
        const char* asVariant;
        int asId;
    };
    const Same same[] = {
        // The plain fade: without a rule, with one stage, on a small device
        // without transform and lighting, and for tiled pictures.
        {"no-rule", 2, "full", 1},   {"one-stage", 2, "full", 1}, {"small", 2, "full", 1},
        {"small", 6, "full", 1},     {"small", 38, "full", 1},    {"small", 54, "full", 1},
        {"tiled", 2, "full", 1},     {"tiled", 1, "full", 1},
        // Programs that cannot be made: the rule's mask, the plain blur and
        // the noise kernels, as on devices without the programs' versions.
        {"refused", 2, "ps1.1", 2},  {"refused", 38, "three-stages", 38}, {"refused", 54, "ps1.1", 54},
        {"refused", 55, "ps1.1", 55},
        // The software noise for tiled pictures and for one stage; the plain blur for one stage.
        {"tiled", 54, "ps1.1", 54},  {"one-stage", 54, "ps1.1", 54},      {"one-stage", 38, "three-stages", 38},
        // Three stages are enough for the rule's program.
        {"three-stages", 2, "full", 2},
    };
    for (const Same& s : same) {
        EXPECT_EQ(table.at({s.variant, s.id}), table.at({s.asVariant, s.asId}))
            << s.variant << " id " << s.id << " should draw as " << s.asVariant << " id " << s.asId;
    }
    // And the paths that differ.
    EXPECT_NE(table.at({"full", 2}), table.at({"full", 1}));
    EXPECT_NE(table.at({"mask", 2}), table.at({"ps1.1", 2}));
    EXPECT_NE(table.at({"full", 38}), table.at({"three-stages", 38}));
    EXPECT_NE(table.at({"full", 54}), table.at({"ps1.1", 54}));
}

}  // namespace
