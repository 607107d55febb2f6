// Every argument of every script function the frame binds, at the ends of
// its field: each integer argument at INT_MAX, INT_MIN and -1 and each float
// argument at NaN, both infinities and +-1e30, the other arguments sound.
// The calls run from a scene script of a real frame (the sounds on the
// virtual clock's mixer), a frame drawn after each; a sweep passes when it
// runs through without a sanitizer report.  The settings and values the
// scripts may write are also set at the ends of int and every screen opened
// on them.
#include <gtest/gtest.h>

#include <climits>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/scriptframe/GameScript.h"
#include "platform/window/Window.h"
#include "platform/window/WinUser.h"
#include "tests/engine/scriptframe/MenuFrameFixture.h"
#include "tests/engine/sound/SoundFixtures.h"
#include "tests/engine/sound/SoundTestSupport.h"

namespace gloam::testing {
namespace {

namespace G = DuruZudo;

const char* const kIntegers[] = {"2147483647", "(-2147483647 - 1)", "-1"};
// NaN, infinities and far values of the 32-bit floats.
const char* const kFloats[] = {"((1e38 * 10.0) - (1e38 * 10.0))", "(1e38 * 10.0)", "(-1e38 * 10.0)", "1e30", "-1e30"};

// Object ids of the scene the calls find: sprite 1, divided sprite 2,
// button 3, particles 4, sound 5, counter 6.
const char* const kObjects = R"sq(
function Objects() {
  LoadSprite(1, "a.bmp", false);
  LoadDivideSprite(2, "cells.bmp", false, 2, 3);
  LoadButtonSprite(3, 2, "button.bmp", false, 1, 3, 0, 0, 0, 1, 0, 2, 0, 2, 0, 2);
  LoadParticleSprite(4, "a.bmp", "", "", "", "", 270, 3, 40);
  LoadSound(5, "c.wav", 1);
  CreateCounter(6, 0); SetCounter(6, 0, 100, 10);
}
)sq";

// One call with sound arguments: the name, then its arguments.  In a
// family row "%" stands for the family's name and "#" for its object id,
// and `families` names the families that have the function: S sprites,
// D divided sprites, B buttons, P particles.
struct FamilyCall {
    const char* call;
    const char* families;
};
const FamilyCall kFamilyCalls[] = {
    {"Set%Pos # 5 6", "SDB"},        {"Set%Bright # 128", "SDBP"},   {"Set%Scale # 2.0 0.5 1 3", "SDB"},
    {"Set%Rotate # 1 2 256 7 8", "SDB"}, {"Set%Linear # false", "SD"}, {"Is%Linear #", "SD"},
    {"IsEnable% #", "SDBP"},         {"Release% #", "SDBP"},         {"Get%Width #", "SDB"},
    {"Get%Height #", "SDB"},         {"Get%PosX #", "SDB"},          {"Get%PosY #", "SDB"},
    {"Get%Bright #", "SDB"},         {"Get%ScaleX #", "SDB"},        {"Get%ScaleY #", "SDB"},
    {"Get%ScaleCenterX #", "SDB"},   {"Get%ScaleCenterY #", "SDB"},  {"Get%RotateX #", "SDB"},
    {"Get%RotateY #", "SDB"},        {"Get%RotateZ #", "SDB"},       {"Get%RotateCenterX #", "SDB"},
    {"Get%RotateCenterY #", "SDB"},
};
const struct {
    char letter;
    const char* name;
    const char* id;
} kFamilies[] = {{'S', "Sprite", "1"}, {'D', "DivideSprite", "2"}, {'B', "ButtonSprite", "3"}, {'P', "ParticleSprite", "4"}};

const char* const kCalls[] = {
    "MessageBox \"t\" \"c\" 1 1",
    "LoadSprite 7 \"a.bmp\" false",
    "LoadDivideSprite 8 \"cells.bmp\" false 2 3",
    "SetDivideSpriteNum 2 1 2", "GetDivideSpriteNumX 2", "GetDivideSpriteNumY 2",
    "LoadButtonSprite 9 2 \"button.bmp\" false 1 3 0 0 0 1 0 2 0 2 0 2",
    "SetButtonSpriteEnableIntersect 3 true", "SetButtonSpriteEnableIntersectModeAlpha 3 true",
    "GetButtonSpriteEnableIntersect 3", "PushDownButtonSprite 3", "PushUpButtonSprite 3", "DisableButtonSprite 3",
    "IsIntersectButtonSprite 3 1 1", "IsIntersectMouseButtonSprite 3", "IsIntersectMouseButtonSpriteFirst 3",
    "IsPushButtonSprite 3", "IsPushDownButtonSprite 3", "IsPushUpButtonSprite 3", "IsDisableButtonSprite 3",
    "LoadParticleSprite 10 \"a.bmp\" \"a.bmp\" \"\" \"\" \"\" 45 3 40",
    "LoadSound 11 \"c.wav\" 0", "ReleaseSound 5", "PlaySound 5 1 0.0", "StopSound 5", "PauseSound 5",
    "ReplaySound 5", "FadeInSound 5 1 100 0.0", "FadeOutSound 5 100", "FadeVolumeSound 5 50 100",
    "FadePanSound 5 -20 100", "SetCurrentPosSound 5 0.25", "GetCurrentPosSound 5", "SetVolumeSound 5 50",
    "GetVolumeSound 5", "SetPanSound 5 30", "GetPanSound 5", "SetFrequencySound 5 22050", "GetFrequencySound 5",
    "IsPlaySound 5", "IsPauseSound 5", "IsLoopSound 5",
    "IsPushKey \"VK_ESCAPE\" 1", "IsPushLButton 1", "IsPushRButton 0", "IsPushMButton 2", "GetMousePosX",
    "GetMousePosY", "IsPushGameKey \"GK_OK\" 0", "SetGuardMouse 3", "IsGuardMouse",
    "GetRandom 10", "GetSin 128", "GetCos 128", "CreateCounter 12 1", "ReleaseCounter 6",
    "SetCounter 6 0 100 10", "GetCounterValue 6 5",
    // The frame's own: the values and strings of the system and game data.
    "IsTransition", "SetGlobalData 5 7", "GetGlobalData 5", "SetGlobalString 5 \"s\"", "GetGlobalString 5",
    "SetConfigData 20 4", "GetConfigData 20", "SetLocalSystemData 20 1", "GetLocalSystemData 20",
    "SetLocalSenarioData 20 8", "GetLocalSenarioData 20", "SetLocalSystemString 20 \"t\"",
    "GetLocalSystemString 20", "SetLocalSenarioString 20 \"u\"", "GetLocalSenarioString 20",
};

// The calls that leave the scene, each run on a frame of its own.
const char* const kMoves[] = {
    "JumpScene \"Config\" \"Trans_Fade\" 10",      "JumpUserScene 1 \"Trans_Fade\" 10",
    "CallScene \"Save\" \"Trans_Fade\" 10",        "CallUserScene 1 \"Trans_Fade\" 10",
    "CallTalkScene \"none.txt\" false \"Trans_Fade\" 10", "CallFastScene \"Load\" \"Trans_Fade\" 10",
    "CallFastUserScene 1 \"Trans_Fade\" 10",       "CallFastTalkScene \"none.txt\" true \"Trans_Fade\" 10",
    "ReturnScene \"Trans_Fade\" 10",
};

// Splits "Name arg arg" (arguments in double quotes keep their blanks).
std::vector<std::string> Words(const std::string& call) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (const char c : call) {
        if (c == '"') quoted = !quoted;
        if (c == ' ' && !quoted) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

bool IsFloat(const std::string& a) { return a.find('.') != std::string::npos; }
bool IsInteger(const std::string& a) { return !a.empty() && a.find_first_not_of("-0123456789") == std::string::npos; }

std::string CallText(const std::vector<std::string>& words) {
    std::string text = words[0] + "(";
    for (size_t i = 1; i < words.size(); ++i) text += (i > 1 ? ", " : "") + words[i];
    return text + ")";
}

// The call of `words` once for each extreme of each integer and float
// argument; `each` gets the text of every such call.
template <class Each>
void ForEachExtremeCall(std::vector<std::string> words, Each each) {
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string sound = words[i];
        if (IsInteger(sound)) {
            for (const char* value : kIntegers) words[i] = value, each(CallText(words));
        } else if (IsFloat(sound)) {
            for (const char* value : kFloats) words[i] = value, each(CallText(words));
        }
        words[i] = sound;
    }
}

// Every call of the rows with the families written out.
std::vector<std::vector<std::string>> AllCalls() {
    std::vector<std::vector<std::string>> calls;
    for (const auto& family : kFamilies) {
        for (const FamilyCall& row : kFamilyCalls) {
            if (std::string(row.families).find(family.letter) == std::string::npos) continue;
            std::string call = row.call;
            for (size_t at; (at = call.find('%')) != std::string::npos;) call.replace(at, 1, family.name);
            for (size_t at; (at = call.find('#')) != std::string::npos;) call.replace(at, 1, family.id);
            calls.push_back(Words(call));
        }
    }
    for (const char* call : kCalls) calls.push_back(Words(call));
    return calls;
}

// The scene script: the objects made, then every extreme call, each in its
// own try and each followed by a frame; the objects made again before the
// next function; a value written at the end.
constexpr int kDoneIndex = 998;
constexpr int kDoneValue = 4242;

std::string SweepScript() {
    std::string body;
    for (const std::vector<std::string>& words : AllCalls()) {
        body += "  Objects();\n";
        ForEachExtremeCall(words, [&](const std::string& call) {
            body += "  try { " + call + "; } catch (e) {}\n  Suspend();\n";
        });
    }
    return std::string(kObjects) + "function scene() {\n" + body + "  SetGlobalData(" + std::to_string(kDoneIndex) +
           ", " + std::to_string(kDoneValue) + ");\n}\n";
}

class ScriptFunctionExtremes : public MenuFrameFixtureT<200, 150> {
protected:
    void SetUp() override {
        MenuFrameFixtureT::SetUp();
        data.emplace("XDG_DATA_HOME", dir.Path() + "/user");
        PutPicture("a.bmp", 8, 4, Bgr{200, 200, 200});
        PutPicture("cells.bmp", 8, 6, Bgr{0, 200, 0});
        PutPicture("button.bmp", 4, 6, Bgr{0, 0, 200});
        PutMenuPictures();
        window::SetMessageBoxPolicy([](const window::MessageBoxRequest&) { return IDYES; });
    }
    void TearDown() override {
        window::SetMessageBoxPolicy(nullptr);
        game.reset();
        data.reset();
        MenuFrameFixtureT::TearDown();
    }
    // A frame running `file`'s function scene from a script scene.
    void RunScene(const std::string& file, int frames) {
        MakeGame();
        game->_JumpScriptScene(file, "scene", 0, 0);
        for (int i = 0; i < frames; ++i) {
            pointer->pos = POINT{i % 200, i % 150};
            Step(i % 5 == 2 ? std::set<int>{0} : std::set<int>{});
            DrawFrame();
        }
    }
    std::optional<ScopedEnv> data;
};

// Every name the sweeps call is a bound function, and they are as many as
// the frame and the scene object bind.
TEST_F(ScriptFunctionExtremes, TheSweepNamesEveryBoundFunction) {
    std::set<std::string> swept = {"Suspend"};
    for (const auto& words : AllCalls()) swept.insert(words[0]);
    for (const char* move : kMoves) swept.insert(Words(move)[0]);
    std::string body;
    for (const std::string& name : swept) body += "  if (typeof " + name + " == \"function\") ++n;\n";
    dir.Write("names.txt", "function scene() {\n  local n = 0;\n" + body + "  SetGlobalData(" +
                               std::to_string(kDoneIndex) + ", n);\n}\n");
    RunScene("names.txt", 2);
    EXPECT_EQ(game->GetConfigData()->GetGlobalData(kDoneIndex),
              G::CGameScript::kFunctionCount + G::CGameFrameWithScript::kFrameFunctionCount);
    EXPECT_EQ(swept.size(), size_t(G::CGameScript::kFunctionCount + G::CGameFrameWithScript::kFrameFunctionCount));
}

TEST_F(ScriptFunctionExtremes, EveryArgumentAtTheEndsOfItsField) {
    const std::string script = SweepScript();
    dir.Write("sweep.txt", script);
    const int calls = int(std::count(script.begin(), script.end(), '\n'));
    RunScene("sweep.txt", calls);
    EXPECT_EQ(game->GetConfigData()->GetGlobalData(kDoneIndex), kDoneValue) << "the sweep ran to its end";
}

TEST_F(ScriptFunctionExtremes, EverySceneMoveAtTheEndsOfItsFields) {
    for (const char* move : kMoves) {
        ForEachExtremeCall(Words(move), [&](const std::string& call) {
            SCOPED_TRACE(call);
            dir.Write("move.txt", "function scene() { " + call + "; }\n");
            RunScene("move.txt", 12);
            game.reset();
        });
    }
}

// The settings and values a script may write, every one at the same end
// of int, and each screen opened on them.
TEST_F(ScriptFunctionExtremes, EveryScreenOnSettingsAndValuesAtTheEndsOfInt) {
    for (const int value : {INT_MAX, INT_MIN, -1}) {
        for (const int kind : {G::kSceneConfig, G::kSceneSave, G::kSceneLoad, G::kSceneCgView, G::kScenePlayView,
                               G::kSceneSoundView, G::kSceneCgViewInner, G::kSceneTalk}) {
            SCOPED_TRACE(std::to_string(value) + " kind " + std::to_string(kind));
            MakeGame();
            for (int i = 0; i < G::CConfigData::kSystemValueCount; ++i) game->GetConfigData()->SetConfigData(i, value);
            for (int i = 0; i < G::CGameData::kValueCount; ++i) game->GetGameData()->SetLocalSystemData(i, value);
            game->GetConfigData()->NotifyUpdate();
            Open(kind);
            for (int frame = 0; frame < 6; ++frame) {
                pointer->pos = POINT{20 * frame, 15 * frame};
                Step(frame == 3 ? std::set<int>{0} : std::set<int>{});
                DrawFrame();
            }
            game.reset();
        }
    }
}

// The sound functions on the virtual clock's mixer, where their sounds
// play: every argument at the ends of its field, on a WAVE sound and on an
// Ogg Vorbis one.
class SoundFunctionExtremes : public soundtest::SoundTest {};

TEST_F(SoundFunctionExtremes, EveryArgumentAtTheEndsOfItsField) {
    dir.Write("c.wav", soundfix::Wave(std::vector<int16_t>(22050, 10000), 2, 44100));
    dir.Write("c.ogg", soundfix::Ogg(0.5));
    ScopedCurrentDirectory here(dir.Path());
    auto script = std::make_unique<G::CGameScript>();
    ASSERT_TRUE(script->Initialize(1024));
    std::string body = "function test() {\n";
    for (const char* file : {"c.wav", "c.ogg"}) {
        for (const auto& words : AllCalls()) {
            if (words[0].find("Sound") == std::string::npos || words[0].find("Sprite") != std::string::npos) continue;
            ForEachExtremeCall(words, [&](const std::string& call) {
                body += "  LoadSound(5, \"" + std::string(file) + "\", 1); PlaySound(5, 0, 0.0);\n  try { " + call +
                        "; } catch (e) {}\n";
            });
        }
    }
    dir.Write("sounds.txt", body + "  return true;\n}\n");
    ASSERT_TRUE(script->LoadScript("sounds.txt"));
    bool ran = false;
    Drive([&] { return ran = script->CallFunction("test"); });
    EXPECT_TRUE(ran);
    Drive([&] { return (script.reset(), true); });
}

}  // namespace
}  // namespace gloam::testing
