// Every integer the script frame's screens take from the game's "cfg" files,
// at the ends of int and at -1: the demo game's layouts, confirmation box,
// init file and lists, each swept through the variants of
// tests/support/IntegerFieldVariants.h, and each variant run on a real
// frame: the screen opened from a script scene, pointed at the places the
// layout names, clicked, and drawn.  A variant passes when it runs through
// without a sanitizer report.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/DataValue.h"
#include "engine/scriptframe/GameScript_MessageBoxTask.h"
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
    std::string out;
    size_t n = 0;
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.cbegin(), text.cend(), picture), end; it != end; ++it) {
        out.append(last, (*it)[0].first);
        out += "p" + std::to_string(n++ % kPictureCount) + ".bmp";
        last = (*it)[0].second;
    }
    return out.append(last, text.cend());
}

// The "x y" lines of a layout that fall on the screen: where the pointer goes.
std::vector<POINT> PlacesOf(std::string_view text, int width, int height) {
    std::vector<POINT> places;
    while (!text.empty() && places.size() < kMaxPlaces) {
        const size_t end = text.find('\n');
        const std::string line(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        int x = 0, y = 0;
        char rest = 0;
        if (std::sscanf(line.c_str(), "%d %d%c", &x, &y, &rest) < 2) continue;
        if (x >= 0 && y >= 0 && x < width && y < height) places.push_back(POINT{x + 2, y + 2});
    }
    places.push_back(POINT{width / 2, height / 2});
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
    {"sound_view.ini", G::kSceneSoundView},
};

// The files every run reads, as the demo has them.
const char* const kDemoFiles[] = {"ConfigScene.ini", "DataScene.ini",     "CgViewScene.ini", "CgViewSceneInner.ini",
                                  "PlayViewScene.ini", "SoundViewScene.ini", "MessageBox.ini",  "init.ini",
                                  "cg_view.ini",     "play_view.ini",     "sound_view.ini"};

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
        // Every gallery picture seen, every replay open, the hover effects
        // and confirmations on.
        seen.SetConfigData(13, 1);
        seen.SetConfigData(14, 1);
        for (int i = 0; i < kPictureCount; ++i) seen.MarkCgSeen("p" + std::to_string(i) + ".bmp");
        for (int i = 0; i < 4; ++i) SetReplaySeen(seen, i);
    }
    void TearDown() override {
        game.reset();
        data.reset();
        MenuFrameFixtureT::TearDown();
    }

    // The screen of `kind` on a fresh frame with the system data `seen`.
    void RunScreen(int kind, const std::vector<POINT>& places) {
        MakeGame();
        *game->GetConfigData() = seen;
        Open(kind);
        for (int frame = 0; frame < kFrames; ++frame) {
            pointer->pos = places[size_t(frame) % places.size()];
            Step(frame % 3 == 1 ? std::set<int>{0} : std::set<int>{});
            if (frame == kDrawnFrame) DrawFrame();
        }
        game.reset();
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
    G::CConfigData seen;
};

TEST_P(LayoutExtremes, EveryFieldAtTheEndsOfInt) {
    const SweepRow& row = GetParam();
    const std::string base = DemoCfg(row.file);
    const IntegerFieldVariants fields(base);
    ASSERT_GT(fields.FieldCount(), 0u) << row.file;
    // The pointer goes where the unchanged layout puts things.
    const std::vector<POINT> places = PlacesOf(base, 800, 600);
    for (const IntegerFieldVariants::Variant& variant : fields.Variants()) {
        SCOPED_TRACE(std::string(row.file) + ": " + variant.name);
        std::cerr << "sweeping " << row.file << ": " << variant.name << "\n";
        dir.Write(std::string("cfg/") + row.file, variant.text);
        if (row.kind == kBox) {
            RunBox();
        } else {
            RunScreen(row.kind, places);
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
