// Every integer the script frame's screens take from the game's "cfg" files,
// at the ends of int and at -1: the demo game's layouts, confirmation box,
// init file, lists and voice types, each swept through the variants of
// tests/support/IntegerFieldVariants.h, and each variant run on a real
// frame: the screen opened from a script scene, pointed at the places the
// layout names, clicked, and drawn.  A variant passes when it runs through
// without a sanitizer report.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/DataValue.h"
#include "engine/scriptframe/ExecuteDataScene.h"
#include "engine/scriptframe/GameScript_MessageBoxTask.h"
#include "platform/os/PathMap.h"
#include "platform/os/ShiftJis.h"
#include "tests/engine/scriptframe/MenuFrameFixture.h"
#include "tests/engine/scriptframe/ReplayFlags.h"
#include "tests/support/IntegerFieldVariants.h"

namespace gloam::testing {
namespace {

namespace G = DuruZudo;
namespace DataValue = TovoGameSDK4th::Base::DataValue;

constexpr int kPictureCount = 4;
constexpr int kFrames = 6;
constexpr int kDrawnFrame = 3;
constexpr size_t kMaxPlaces = 8;
// The confirmation box on its own, every kind opened.
constexpr int kBox = -1;

// A file of the demo game's "cfg" folder as the game reads it (Shift-JIS),
// every picture name on one of the test's few pictures "p0.bmp" ..
std::string DemoCfg(const std::string& name) {
    std::ifstream in(std::string(GLOAM_SOURCE_DIR) + "/demo/cfg/" + name, std::ios::binary);
    const std::string text = os::Utf8ToSjis(std::string(std::istreambuf_iterator<char>(in), {}));
    static const std::regex picture(R"([A-Za-z0-9_\\]+\.bmp)");
    std::string out = text;
    std::smatch found;
    for (size_t from = 0, n = 0; std::regex_search(out.cbegin() + long(from), out.cend(), found, picture); ++n) {
        const std::string own = "p" + std::to_string(n % kPictureCount) + ".bmp";
        from += size_t(found.position(0));
        out.replace(from, size_t(found.length(0)), own);
        from += own.size();
    }
    return out;
}

// The first places of the "x y" lines of a layout inside the game's 800 x
// 600 screen, and its middle: where the pointer goes.
std::vector<POINT> PlacesOf(std::string_view text) {
    std::vector<POINT> places;
    while (!text.empty() && places.size() < kMaxPlaces) {
        const std::string_view line = text.substr(0, text.find('\n'));
        text.remove_prefix(std::min(text.size(), line.size() + 1));
        int x = -1, y = -1;
        const char* const end = line.data() + line.size();
        const auto first = std::from_chars(line.data(), end, x);
        if (first.ec != std::errc() || first.ptr == end || *first.ptr != ' ') continue;
        if (std::from_chars(first.ptr + 1, end, y).ec != std::errc()) continue;
        if (x >= 0 && y >= 0 && x < 800 && y < 600) places.push_back(POINT{x + 2, y + 2});
    }
    places.push_back(POINT{400, 300});
    return places;
}

struct SweepRow {
    const char* file;  // the file swept, under "cfg"
    int kind;          // the screen run, or kBox
};

const SweepRow kSweeps[] = {
    {"ConfigScene.ini", G::kSceneConfig},    {"DataScene.ini", G::kSceneSave},
    {"DataScene.ini", G::kSceneLoad},        {"CgViewScene.ini", G::kSceneCgView},
    {"CgViewSceneInner.ini", G::kSceneCgViewInner}, {"PlayViewScene.ini", G::kScenePlayView},
    {"SoundViewScene.ini", G::kSceneSoundView}, {"MessageBox.ini", kBox},
    {"init.ini", G::kSceneSave},             {"cg_view.ini", G::kSceneCgView},
    {"cg_view.ini", G::kSceneCgViewInner},   {"play_view.ini", G::kScenePlayView},
    {"sound_view.ini", G::kSceneSoundView},  {"voice_type.ini", G::kSceneConfig},
};

// The files every run reads, as the demo has them.
const char* const kDemoFiles[] = {"ConfigScene.ini", "DataScene.ini",     "CgViewScene.ini", "CgViewSceneInner.ini",
                                  "PlayViewScene.ini", "SoundViewScene.ini", "MessageBox.ini",  "init.ini",
                                  "cg_view.ini",     "play_view.ini",     "sound_view.ini",  "voice_type.ini"};

class LayoutExtremes : public MenuFrameFixtureT<200, 150>, public ::testing::WithParamInterface<SweepRow> {
protected:
    void SetUp() override {
        MenuFrameFixtureT::SetUp();
        data.emplace("XDG_DATA_HOME", dir.Path() + "/user");
        const int sizes[kPictureCount][2] = {{120, 60}, {60, 120}, {240, 30}, {30, 30}};
        for (int i = 0; i < kPictureCount; ++i) {
            PutPicture("p" + std::to_string(i) + ".bmp", sizes[i][0], sizes[i][1],
                       Bgr{uint8_t(60 * i), 200, uint8_t(250 - 60 * i)});
        }
        for (const char* file : kDemoFiles) dir.Write(std::string("cfg/") + file, DemoCfg(file));
        // A saved game in the first slot (the demo's layout puts it at 40,
        // 80), so that the save and load screens show a slot's summary.
        MakeGame();
        SetSeenData();
        for (int v = 0; v < 7; ++v) game->GetGameData()->SetLocalSystemData(v, 2000 + v);
        Open(G::kSceneSave);
        Click(45, 85);
        Steps(2);
        game.reset();
        ASSERT_TRUE(std::filesystem::exists(os::MapPath(G::CExecuteDataScene::SlotFile(0, "sav"))));
    }
    void TearDown() override {
        game.reset();
        data.reset();
        MenuFrameFixtureT::TearDown();
    }

    // The frame's system data as the files give it (the lists are read when it is
    // made), every gallery picture seen, every replay open, the hover
    // effects and confirmations on.
    void SetSeenData() {
        G::CConfigData config;
        config.SetConfigData(13, 1);
        config.SetConfigData(14, 1);
        for (int i = 0; i < kPictureCount; ++i) config.MarkCgSeen("p" + std::to_string(i) + ".bmp");
        SetReplaySeen(config, {0, 1, 2, 3});
        *game->GetConfigData() = config;
    }

    // The screen of `kind` called from a script scene with the system data
    // of SetSeenData(), on the frame of the run before (a fresh one when `fresh`:
    // the frame reads "cfg\init.ini" when it is made).
    void RunScreen(int kind, const std::vector<POINT>& places, bool fresh) {
        if (fresh || !game) MakeGame();
        SetSeenData();
        Open(kind);
        for (int frame = 0; frame < kFrames; ++frame) {
            pointer->pos = places[size_t(frame) % places.size()];
            Step(frame % 3 == 1 ? std::set<int>{0} : std::set<int>{});
            if (frame == kDrawnFrame) DrawFrame();
        }
        // Wherever the clicks led, back to a script scene alone.
        game->ClearSceneStack();
        game->_JumpScriptScene("none.txt", "scene", 0, 0);
        Step();
    }

    // The box of every kind, opened, pointed at, clicked and closed.
    void RunBox() {
        G::CTexturePool pool;
        G::CGameScript_MessageBoxTask box(&pool, kScreenW, kScreenH);
        for (int kind = -1; kind <= G::CGameScript_MessageBoxTask::kKindCount; ++kind) {
            if (!box.Load(kind)) continue;
            box.Show();
            for (int frame = 0; frame < 20; ++frame) {
                const auto& b = box.GetLayout(kind).buttons[size_t(frame) % 3];
                box.SetInput(DataValue::Add(b.pos.x, 1), DataValue::Add(b.pos.y, 1), frame % 4 == 3);
                box.Update();
            }
            Render(0xff000000, [&] { box.Draw(); });
            box.Hide();
            box.Update();
        }
    }

    std::optional<ScopedEnv> data;
};

TEST_P(LayoutExtremes, EveryFieldAtTheEndsOfInt) {
    const SweepRow& row = GetParam();
    const std::string base = DemoCfg(row.file);
    const IntegerFieldVariants fields(base);
    ASSERT_GT(fields.FieldCount(), 0u) << row.file;
    // The pointer goes where the unchanged layout puts things.
    const std::vector<POINT> places = PlacesOf(base);
    for (const IntegerFieldVariants::Variant& variant : fields.Variants()) {
        SCOPED_TRACE(std::string(row.file) + ": " + variant.name);
        std::cerr << "sweeping " << row.file << ": " << variant.name << "\n";
        dir.Write(std::string("cfg/") + row.file, variant.text);
        if (row.kind == kBox) {
            RunBox();
        } else {
            RunScreen(row.kind, places, std::string(row.file) == "init.ini");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DemoFiles, LayoutExtremes, ::testing::ValuesIn(kSweeps), [](const auto& info) {
    std::string name = std::string(info.param.file) + "_" + std::to_string(info.param.kind + 1);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
});

}  // namespace
}  // namespace gloam::testing
