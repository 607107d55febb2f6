// Seeds of the targets that read the game's "cfg" files of their own: the
// story chart with the replay list, the message window's button files, the
// talk manager's settings, the script frame's layouts, its confirmation box
// and its settings.  They come
// from the demo game's own texts (UTF-8 there, Shift-JIS in the game, as the demo
// generator converts them) and from small hand-made records.  The layouts'
// pictures are renamed to the few the screen targets write ("p0.bmp" ..
// "p3.bmp"), so that the screens get built.
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>

#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedRegistry.h"
#include "platform/os/ShiftJis.h"

namespace {

using gloam::fuzz::JoinParts;
using gloam::fuzz::Seeds;

// A demo text as the game reads it; empty when it is missing.
std::string DemoFile(const char* name) {
    std::ifstream in(std::string(GLOAM_DEMO_SOURCE_DIR) + "/cfg/" + name, std::ios::binary);
    return os::Utf8ToSjis(std::string(std::istreambuf_iterator<char>(in), {}));
}

// Every picture name of the text on one of the workspace's pictures.
std::string OnOwnPictures(const std::string& text) {
    static const std::regex picture(R"([A-Za-z0-9_\\]+\.bmp)");
    std::string out;
    size_t n = 0;
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.cbegin(), text.cend(), picture), end; it != end; ++it) {
        out.append(last, (*it)[0].first);
        out += 'p';
        out += std::to_string(n++ % 4);
        out += ".bmp";
        last = (*it)[0].second;
    }
    out.append(last, text.cend());
    return out;
}

Seeds StoryCharts() {
    const std::string small =
        "entry 20\n0 play a.txt 2\n1 titleskip\n2 choice story p0.bmp p1.bmp\n3 answer 0 4 set 1 2 seen 5\n"
        "3 answer 1 5 inc 1\n4 test 1 eq 2 6\n4 test 1 ge F2 7 addv 125 3\n5 systest 5 6 7 b.txt\n"
        "6 sysplay 5 c.txt d.txt 7\n7 marks 10 3 8\n8 staffroll 2 9\n9 jump 9999 marks 10 2 setv 3 4\n"
        "20 choice replay p0.bmp p1.bmp p2.bmp\n21 answer 0 22\n21 answer 1 22\n21 answer 2 9999\n"
        "22 endreplay\n9999 title\n";
    const std::string replays = "0 p0.bmp - 20 a.txt\n3 p1.bmp x 0 a.txt b.txt c.txt\n9 bad\n1 p2.bmp - 99999999\n";
    return {{"demo.parts", JoinParts({DemoFile("story.ini"), DemoFile("play_view2.ini")})},
            {"small.parts", JoinParts({small, replays})},
            {"chart_only.ini", DemoFile("story.ini")}};
}

Seeds MsgButtons() {
    const std::string own =
        "#under\nSave\np1.bmp\n1\n4 200\n2 5\n0 0\n0 1\n0 2\n0 3\n0 4\np3.bmp\n4 180\n1 1\n0 0\n1\n##\n"
        "#inner\nSkip\np1.bmp\n2\n40 200\n2 5\n1 0\n1 1\n1 2\n1 3\n1 4\n##\n"
        "#under2\nVoice\np0.bmp\n0\n80 200\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\np3.bmp\n4 180\n1 1\n0 0\n2\n##\n"
        "#inner\nAuto\np1.bmp\n";
    return {{"demo.parts", JoinParts({OnOwnPictures(DemoFile("msg_button.ini")),
                                      OnOwnPictures(DemoFile("msg_button_playview.ini"))})},
            {"own.parts", JoinParts({own, own})}};
}

Seeds ScriptLayouts() {
    // The first byte chooses the screen (ScriptLayoutsFuzz.cpp): settings,
    // save, load, gallery, viewer, replay, sound view.
    const char* layouts[] = {"ConfigScene.ini", "DataScene.ini",   "DataScene.ini",     "CgViewScene.ini",
                             "CgViewSceneInner.ini", "PlayViewScene.ini", "SoundViewScene.ini"};
    const std::string small =
        "#button_return\np0.bmp\n10 10\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\np3.bmp\n10 100\n0 0\n0 0\n1\n##\n"
        "#object\np2.bmp\n0 0\n1 1\n0 0\n##\n#button_gototitle\np0.bmp\n30 10\n1 5\n0 0\n0 1\n";
    Seeds seeds;
    for (char screen = 0; screen < static_cast<char>(std::size(layouts)); ++screen) {
        const std::string layout = OnOwnPictures(DemoFile(layouts[static_cast<size_t>(screen)]));
        seeds.emplace_back("demo" + std::to_string(screen) + ".ini", std::string(1, screen).append(layout));
        seeds.emplace_back("small" + std::to_string(screen) + ".ini", std::string(1, screen).append(small));
    }
    return seeds;
}

// The first byte less one is the kind of box opened (MessageBoxFuzz.cpp):
// each kind the demo's file has, and one past them.
Seeds MessageBoxes() {
    const std::string box = OnOwnPictures(DemoFile("MessageBox.ini"));
    Seeds seeds;
    for (char kind = 0; kind <= 5; ++kind) {
        seeds.emplace_back("demo" + std::to_string(kind) + ".ini", std::string(1, char(kind + 1)).append(box));
    }
    return seeds;
}

Seeds FrameSettings() {
    return {{"demo.ini", OnOwnPictures(DemoFile("init.ini"))},
            {"small.ini",
             "EntryPointScriptFilename pg\\entry.txt\nSaveSmallImageSizeW 40\nSaveSmallImageSizeH 30\n"
             "PhaseWinPosX 3\nPhaseWinPosY 100\n#PhaseWinFilename\np2.bmp\np1.bmp\n##\n"}};
}

// The talk manager's settings (TalkSettingsFuzz.cpp): an input of odd
// length is read by a scene replay's layer, so each text comes both ways.
Seeds TalkSettings() {
    const std::string small =
        "MsgWinFilename p2.bmp\nMsgWinPosY 110\nMsgWinShowType 2\nMsgWinButtonShowType 3\n"
        "MsgWinButtonPlateFilename p3.bmp\nMsgWinButtonPlatePosY 140\nMsgWinButtonPlateBottomPosY 150\n"
        "MsgWinButtonPlatePlayViewFilename p3.bmp\nMsgWinButtonPlatePlayViewPosY 140\n"
        "MsgWaitMarkFilename p3.bmp\nMsgWaitMarkPattern 4\nMsgWaitMarkSpeed 0.5\nMsgWaitMarkPosX 180\n"
        "MsgWaitMarkPosY 130\nMsgNamePosX 8\nMsgNamePosY 104\nMsgStringPosX 8\nMsgStringPosY 116\n"
        "MsgFont 1\nMsgFontQuality 1\nMsgFontType 2\nMsgFontSize 10\nMsgColorR 255\nMsgNameColorG 200\n"
        "MsgLogColorB 255\nMsgLineInterval 2\nMsgMaxCharNum 24\nMsgMaxLineNum 2\n"
        "SelectPlateFilename p2.bmp\nSelectPlatePosX 20\nSelectPlatePosY 10\nSelectButton1PosX 40\n"
        "SelectButton1PosY 20\nSelectButton2PosX 40\nSelectButton2PosY 50\nSelectButton9PosX 40\n"
        "SelectButton9PosY 100\nSelectPlateDivideNum 5\n";
    const std::string demo = OnOwnPictures(DemoFile("init.ini"));
    Seeds seeds;
    for (const auto& [name, text] : {std::pair{"small", small}, std::pair{"demo", demo}}) {
        const bool odd = text.size() % 2 == 1;
        seeds.emplace_back(std::string(name) + (odd ? "_replay" : "") + ".ini", text);
        seeds.emplace_back(std::string(name) + (odd ? "" : "_replay") + ".ini", text + "\n");
    }
    return seeds;
}

const gloam::fuzz::SeedGroup kStoryChart{"story_chart", StoryCharts};
const gloam::fuzz::SeedGroup kTalkSettings{"talk_settings", TalkSettings};
const gloam::fuzz::SeedGroup kMsgButton{"msg_button", MsgButtons};
const gloam::fuzz::SeedGroup kScriptLayouts{"script_layouts", ScriptLayouts};
const gloam::fuzz::SeedGroup kMessageBox{"message_box", MessageBoxes};
const gloam::fuzz::SeedGroup kFrameSettings{"frame_settings", FrameSettings};

}  // namespace
