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
