// The demo's layouts of the script frame's settings and sound view screens
// (cfg\ConfigScene.ini, cfg\SoundViewScene.ini), read with the screens' own
// reader inside the built folder: every record is one the screen knows,
// every record of each kind is there, and every picture they name loads,
// the track buttons and titles of the sound list included.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DemoFixture.h"
#include "engine/base/ScriptReader.h"
#include "engine/scriptframe/ExecuteConfigScene.h"
#include "engine/scriptframe/ExecuteSoundViewScene.h"
#include "tools/demo/Screens.h"

namespace {

using namespace demo_test;
using DuruZudo::CExecuteConfigScene;
using DuruZudo::CExecuteSoundViewScene;
using DuruZudo::CLayoutReader;
using DuruZudo::LayoutLine;
using DuruZudo::StandardButton;

class DemoScriptMenus : public GameFolderTest {
protected:
    void SetUp() override { Enter(BuiltGame()); }

    // Each record's kind (by the classify function) counted, and the
    // picture names of its lines (fields with a folder) gathered.
    template <class Classify>
    std::map<std::string, int> Walk(const std::string& file, Classify classify) {
        CLayoutReader reader;
        EXPECT_TRUE(reader.Load(file)) << file;
        std::map<std::string, int> kinds;
        std::string key;
        while (reader.NextKey(&key)) {
            const std::string kind = classify(key);
            EXPECT_FALSE(kind.empty()) << file << ": " << key;
            ++kinds[kind];
            LayoutLine line;
            while (reader.ReadLine(LayoutLine::kMaxFields, &line)) {
                for (const std::string& field : line.fields) {
                    if (field.find('\\') != std::string::npos) pictures.push_back(field);
                }
            }
        }
        return kinds;
    }
    void ExpectPicturesLoad() {
        EXPECT_FALSE(pictures.empty());
        for (const std::string& name : pictures) EXPECT_TRUE(Loads(name)) << name;
    }

    std::vector<std::string> pictures;
};

TEST_F(DemoScriptMenus, SettingsLayoutIsCompleteAndItsPicturesLoad) {
    const auto kinds = Walk("cfg\\ConfigScene.ini", [](const std::string& key) -> std::string {
        if (key == "#object") return "object";
        if (CExecuteConfigScene::IndexOfKey(key) >= 0) return "button";
        for (int i = 0; i < CExecuteConfigScene::kUsedSliders; ++i) {
            if (key == CExecuteConfigScene::SliderKey(i)) return "slider";
            if (key == CExecuteConfigScene::NumberKey(i)) return "number";
        }
        return "";
    });
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"object", 1}, {"button", 37}, {"slider", 7}, {"number", 7}}));
    ExpectPicturesLoad();
}

// A part of the settings screen: its name and the box it covers.
struct Part {
    std::string name;
    demo::Rect box;
};

// The size of one cell of a picture cut into columns x rows.
demo::Rect Cell(const std::string& picture, int x, int y, int columns, int rows) {
    Graphics2D::CImageFile image;
    EXPECT_TRUE(image.Open(picture)) << picture;
    if (columns <= 0 || rows <= 0) return demo::Rect{x, y, 0, 0};
    return demo::Rect{x, y, static_cast<int>(image.GetSize().cx) / columns, static_cast<int>(image.GetSize().cy) / rows};
}

// The boxes of the buttons, slider frames and value digits the layout puts
// on the screen (the hover explanations share one place and show one at a
// time: left out).
std::vector<Part> SettingsParts() {
    std::vector<Part> parts;
    CLayoutReader reader;
    EXPECT_TRUE(reader.Load("cfg\\ConfigScene.ini"));
    std::string key;
    while (reader.NextKey(&key)) {
        std::vector<LayoutLine> lines;
        LayoutLine line;
        while (reader.ReadLine(LayoutLine::kMaxFields, &line)) lines.push_back(line);
        if (CExecuteConfigScene::IndexOfKey(key) >= 0 && lines.size() >= 3) {
            parts.push_back({key, Cell(lines[0].Name(), lines[1].Int(0), lines[1].Int(1), lines[2].Int(0), lines[2].Int(1))});
        } else if (key.rfind("#mater_", 0) == 0 && lines.size() >= 4) {
            parts.push_back({key, Cell(lines[0].Name(), lines[3].Int(0), lines[3].Int(1), 1, 1)});
        } else if (key.rfind("#number_", 0) == 0 && !lines.empty()) {
            for (const LayoutLine& l : lines) {
                if (l.Name().find('\\') != std::string::npos) continue;
                parts.push_back({key, Cell(lines[0].Name(), l.Int(0), l.Int(1), lines[0].Int(1), lines[0].Int(2))});
            }
        }
    }
    return parts;
}

bool Overlap(const demo::Rect& a, const demo::Rect& b) {
    return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

// No button, slider or value digit lies on another part (but the digits of
// one value, side by side) or on a row label of the background.
TEST_F(DemoScriptMenus, SettingsPartsLeaveEachOtherAndTheLabelsClear) {
    std::vector<Part> parts = SettingsParts();
    ASSERT_GT(parts.size(), 40u);
    for (const demo::Rect& label : demo::SettingsLabelBoxes()) parts.push_back({"label", label});
    for (size_t i = 0; i < parts.size(); ++i) {
        for (size_t j = i + 1; j < parts.size(); ++j) {
            const Part &a = parts[i], &b = parts[j];
            if (a.name == b.name && a.name != "label") continue;
            EXPECT_FALSE(Overlap(a.box, b.box)) << a.name << " (" << a.box.x << ", " << a.box.y << ") and " << b.name
                                                << " (" << b.box.x << ", " << b.box.y << ")";
        }
    }
}

TEST_F(DemoScriptMenus, SoundViewLayoutIsCompleteAndItsPicturesLoad) {
    const auto kinds = Walk("cfg\\SoundViewScene.ini", [](const std::string& key) -> std::string {
        if (key == "#object" || key == "#page_sound") return key.substr(1);
        if (key.rfind("#state_", 0) == 0) return "state";
        if (CExecuteSoundViewScene::PlayerIndexOfKey(key) >= 0) return "player";
        return StandardButton::IndexOfKey(key) >= 0 ? "button" : "";
    });
    EXPECT_EQ(kinds, (std::map<std::string, int>{
                         {"object", 1}, {"page_sound", 1}, {"state", 3}, {"player", 7}, {"button", 11}}));
    // The sound list's track buttons and titles.
    TovoGameSDK4th::Base::File::CScriptReader list;
    ASSERT_TRUE(list.Load("cfg\\sound_view.ini"));
    std::string fields[3];
    int tracks = 0;
    while (list.Read(3, fields)) {
        pictures.push_back(fields[1]);
        pictures.push_back(fields[2]);
        ++tracks;
    }
    EXPECT_EQ(tracks, 5);
    ExpectPicturesLoad();
}

}  // namespace
