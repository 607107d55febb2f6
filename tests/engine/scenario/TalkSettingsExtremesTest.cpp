// Every number the talk manager takes from "cfg\init.ini" (its message
// layer's and its choice layer's keys, and the window's size and frame rate
// its system data reads), one key at a time at INT_MAX, INT_MIN and -1, the
// other keys sound: a talk manager made on them (a scene replay's for the
// keys only it reads) plays a message of a real message's length with a
// name, shows it, steps through the backlog, shows three answers pointed at
// and clicked, and draws each.  A key passes when it runs through without a
// sanitizer report.  Every key out of its range is held and told, each once
// (or a test says why no value of it needs a range), and a last test checks
// that the sweep names every key the managers ask for as a number.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string_view>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TalkStage.h"
#include "engine/base/DataValue.h"
#include "engine/scenario/TalkTranslator.h"
#include "tests/support/LogCapture.h"

namespace {

namespace DataValue = TovoGameSDK4th::Base::DataValue;

const char* const kValues[] = {"2147483647", "-2147483648", "-1"};

// The keys swept, each with its value in the sound settings.
std::vector<std::pair<std::string, std::string>> SoundNumbers() {
    std::vector<std::pair<std::string, std::string>> keys = {
        {"WindowWidth", "800"},
        {"WindowHeight", "600"},
        {"FPS", "60"},
        {"DebugMode", "0"},
        {"MsgWaitMarkPattern", "4"},
        {"MsgWaitMarkPosX", "700"},
        {"MsgWaitMarkPosY", "560"},
        {"MsgWinPosX", "0"},
        {"MsgWinPosY", "400"},
        {"MsgWinShowType", "2"},
        {"MsgWinButtonShowType", "3"},
        {"MsgWinButtonPlateDisable", "0"},
        {"MsgWinButtonPlatePosX", "0"},
        {"MsgWinButtonPlatePosY", "560"},
        {"MsgWinButtonPlateBottomPosX", "0"},
        {"MsgWinButtonPlateBottomPosY", "592"},
        {"MsgWinButtonPlatePlayViewDisable", "0"},
        {"MsgWinButtonPlatePlayViewPosX", "0"},
        {"MsgWinButtonPlatePlayViewPosY", "560"},
        {"MsgNamePosX", "40"},
        {"MsgNamePosY", "410"},
        {"MsgStringPosX", "40"},
        {"MsgStringPosY", "440"},
        {"MsgFont", "1"},
        {"MsgFontQuality", "1"},
        {"MsgFontType", "2"},
        {"MsgFontSize", "20"},
        {"MsgCharInterval", "0"},
        {"MsgLineInterval", "6"},
        {"MsgMaxCharNum", "12"},
        {"MsgMaxLineNum", "3"},
        {"SelectPlatePosX", "100"},
        {"SelectPlatePosY", "50"},
        {"SelectPlateDivideNum", "3"},
    };
    for (const char* prefix : {"MsgColor", "MsgNameColor", "MsgLogColor"}) {
        for (const char* channel : {"R", "G", "B"}) keys.emplace_back(std::string(prefix) + channel, "200");
    }
    for (int i = 1; i <= 9; ++i) {
        keys.emplace_back("SelectButton" + std::to_string(i) + "PosX", "300");
        keys.emplace_back("SelectButton" + std::to_string(i) + "PosY", std::to_string(100 + 40 * i));
    }
    return keys;
}

class TalkSettingsExtremes : public talktest::TalkStageTest {
protected:
    void SetUp() override {
        TalkStageTest::SetUp();
        answerFile = PutBmp("answer", msgtest::Flat(100, 30, 250, 250, 250));
        config->SetMessageSpeed(100);
    }

    // The settings: `first` (which wins over the sound values of its keys),
    // then the sound numbers and the pictures.
    void Settings(const std::pair<std::string, std::string>& first) {
        Settings(std::vector<std::pair<std::string, std::string>>{first});
    }
    void Settings(const std::vector<std::pair<std::string, std::string>>& first) {
        Init().Clear();
        // The scenario player reads the debug mode once until told to forget it.
        DuruZudo::ForgetPreludeDebugMode();
        Keys(first);
        Keys(SoundNumbers());
        Keys({{"MsgWinFilename", frameFile}, {"MsgWinButtonPlateFilename", plateFile},
              {"MsgWinButtonPlatePlayViewFilename", plateFile}, {"MsgWaitMarkFilename", markFile},
              {"MsgWaitMarkSpeed", "0.25"}, {"SelectPlateFilename", plateFile}});
    }

    // Drawn without presenting: a present waits for the virtual clock.
    void Draw() {
        if (!frame->BeginScene()) return;
        frame->Clear(0xff000000);
        talk->Draw();
        frame->EndScene();
    }

    // A talk manager made on the settings (and system data made on them).
    void Make(bool playView) {
        Release(talk);
        config = MakeConfig();
        config->SetMessageSpeed(100);
        config->SetEffect(false);
        MakeTalk(playView);
    }

    // The answers shown: the plates are built on the settings.
    void Answers() {
        auto* choices = talk->GetSelectionManager();
        const std::string texts[3] = {answerFile, answerFile, answerFile};
        choices->SetChoices(3, texts);
        choices->Open();
    }

    // A talk manager made on the settings, through a message, the backlog
    // and the answers.
    void Run(bool playView) {
        Make(playView);
        // As long as the demo's longest: three lines of 26 characters.
        const std::string line = "あいうえおかきくけこさしすせそたちつてとなにぬねのは";
        ASSERT_TRUE(Play("start\n5 s0=\"名前\" s1=\"" + line + "\\n" + line + "\\n" + line + "\"\n5 s1=\"二\"\n"));
        Frames(4);
        Draw();
        Click(true);
        Frames(3);
        auto* message = talk->GetMessageManager();
        message->OpenLog();
        message->LogOlder();
        Frames(1);
        Draw();
        message->LogNewer();
        message->CloseLog();
        Answers();
        auto* choices = talk->GetSelectionManager();
        for (int i = 0; i < 3; ++i) {
            const POINT at = choices->GetAnswerPos(i);
            choices->HitTest(DataValue::Add(int(at.x), 2), DataValue::Add(int(at.y), 2), i == 2);
            Frames(1);
        }
        Draw();
        choices->Close();
        Frames(1);
    }

    std::string answerFile;
};

TEST_F(TalkSettingsExtremes, EveryNumberAtTheEndsOfInt) {
    for (const auto& [key, sound] : SoundNumbers()) {
        // The replay's plate keys are read by its talk manager alone.
        const bool playView = key.find("PlayView") != std::string::npos;
        for (const char* value : kValues) {
            SCOPED_TRACE(key + " " + value);
            Settings(std::make_pair(key, std::string(value)));
            Run(playView);
        }
    }
}

// The keys whose every value a screen can use: only whether the value is 0
// matters.
const std::map<std::string, std::string> kFlags = {
    {"DebugMode", "any value but 0 is the debug mode, nothing more"},
    {"MsgWinButtonPlateDisable", "0 shows the plate, any other value hides it"},
    {"MsgWinButtonPlatePlayViewDisable", "0 shows the replay's plate, any other value hides it"},
};

// The keys named by the held lines of the log, with how often each is named.
std::map<std::string, int> HeldKeys(const std::vector<std::string>& lines) {
    constexpr std::string_view kHead = "cfg\\init.ini: held ";
    std::map<std::string, int> keys;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 1023u);
        if (line.rfind(kHead, 0) != 0) continue;
        std::string_view rest = std::string_view(line).substr(kHead.size());
        while (!rest.empty()) {
            ++keys[std::string(rest.substr(0, rest.find(' ')))];
            const size_t next = rest.find(", ");
            rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 2);
        }
    }
    return keys;
}

// Every key at an end of int at once, in both kinds of talk manager made
// and their answers shown (the keys are read then; the sweep above plays
// them): each key but the flags is held and told, once, whatever the number
// of held values and the length of their lines.
TEST_F(TalkSettingsExtremes, EveryKeyOutOfItsRangeIsToldOnce) {
    for (const char* value : {"2147483647", "-2147483648"}) {
        SCOPED_TRACE(value);
        gloam::testing::LogCapture logs;
        std::vector<std::pair<std::string, std::string>> all;
        for (const auto& [key, sound] : SoundNumbers()) all.emplace_back(key, value);
        Settings(all);
        for (const bool playView : {false, true}) {
            Make(playView);
            Answers();
        }
        const std::map<std::string, int> told = HeldKeys(logs.Lines());
        for (const auto& [key, sound] : SoundNumbers()) {
            if (kFlags.contains(key)) {
                EXPECT_FALSE(told.contains(key)) << key << ": " << kFlags.at(key);
                continue;
            }
            const auto it = told.find(key);
            EXPECT_TRUE(it != told.end() && it->second == 1) << key << " told " << (it == told.end() ? 0 : it->second);
        }
    }
}

// The keys the managers ask for as numbers, in both kinds of talk manager
// run as the sweep runs them, are the keys the sweep sets.
TEST_F(TalkSettingsExtremes, TheSweepNamesEveryNumberTheManagersRead) {
    Settings(std::make_pair(std::string("MsgFontSize"), std::string("20")));
    Run(false);
    Run(true);
    std::set<std::string> swept;
    for (const auto& [key, sound] : SoundNumbers()) swept.insert(key);
    const std::set<std::string>& asked = Init().GetIntKeysAsked();
    for (const std::string& key : asked) EXPECT_TRUE(swept.contains(key)) << key << " is not swept";
    for (const std::string& key : swept) EXPECT_TRUE(asked.contains(key)) << key << " is swept but never read";
}

}  // namespace
