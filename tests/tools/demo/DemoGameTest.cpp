// The demo game folder the build writes, read back through the engine's own
// readers from inside the folder, as the game reads it.
#include "tools/demo/DemoGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "DemoFixture.h"
#include "engine/base/AppInitializer.h"
#include "engine/base/ScriptReader.h"
#include "engine/scriptframe/LayoutReader.h"
#include "game/AdvCheckWindow.h"
#include "platform/os/LittleEndian.h"
#include "platform/os/ShiftJis.h"
#include "tools/demo/Canvas.h"
#include "tools/demo/Packer.h"
#include "tools/demo/Screens.h"
#include "tests/support/FontSetUps.h"

namespace {

namespace fs = std::filesystem;
using namespace demo_test;

class DemoGame : public GameFolderTest {
protected:
    void SetUp() override { Enter(BuiltGame()); }
};

// Every key cfg\init.ini must carry (one line each).
std::vector<std::string> InitKeys() {
    std::vector<std::string> keys = {
        "AppName", "DebugMode", "FPS", "WindowTitle", "WindowWidth", "WindowHeight", "UserDataDirectory",
        "MsgWinFilename", "MsgWinPosX", "MsgWinPosY", "MsgWinShowType", "MsgWinButtonPlateDisable",
        "MsgWinButtonPlateFilename", "MsgWinButtonPlatePosX", "MsgWinButtonPlatePosY",
        "MsgWinButtonPlateBottomPosX", "MsgWinButtonPlateBottomPosY", "MsgWinButtonShowType",
        "MsgWinButtonPlatePlayViewDisable", "MsgWinButtonPlatePlayViewFilename",
        "MsgWinButtonPlatePlayViewPosX", "MsgWinButtonPlatePlayViewPosY", "MsgNamePosX", "MsgNamePosY",
        "MsgStringPosX", "MsgStringPosY", "MsgFont", "MsgFontQuality", "MsgFontType", "MsgFontSize",
        "MsgColorR", "MsgColorG", "MsgColorB", "MsgNameColorR", "MsgNameColorG", "MsgNameColorB",
        "MsgLogColorR", "MsgLogColorG", "MsgLogColorB", "MsgCharInterval", "MsgLineInterval",
        "MsgMaxCharNum", "MsgMaxLineNum", "MsgWaitMarkFilename", "MsgWaitMarkPattern", "MsgWaitMarkSpeed",
        "MsgWaitMarkPosX", "MsgWaitMarkPosY", "SelectPlateFilename", "SelectPlatePosX", "SelectPlatePosY",
        "SelectPlateDivideNum", "EntryPointScriptFilename", "TitleSceneScriptFilename",
        "SaveSmallImageSizeW", "SaveSmallImageSizeH", "PhaseWinPosX", "PhaseWinPosY",
    };
    for (int i = 1; i <= 9; ++i) {
        keys.push_back("SelectButton" + std::to_string(i) + "PosX");
        keys.push_back("SelectButton" + std::to_string(i) + "PosY");
    }
    return keys;
}

TEST_F(DemoGame, InitIniIsShiftJisTextWithEveryKeyOnce) {
    std::string bytes;
    ASSERT_TRUE(LoadBytes("cfg\\init.ini", &bytes));
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\n');
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    EXPECT_EQ(bytes.find("\n\t"), std::string::npos);
    EXPECT_NE(bytes.find(SJIS("デモゲームの設定")), std::string::npos);

    File::CScriptReader reader;
    ASSERT_TRUE(reader.Load("cfg\\init.ini"));
    std::map<std::string, int> lines;
    std::string fields[2];
    while (reader.Read(2, fields)) ++lines[fields[0]];
    TovoGameSDK4th::Base::AppFrame::CInitializerScript init;
    init.Load("cfg\\init.ini");
    for (const std::string& key : InitKeys()) {
        EXPECT_EQ(lines[key], 1) << key;
        EXPECT_NE(init.GetString(key), "") << key;
    }
    const std::pair<const char*, const char*> values[] = {
        {"AppName", "GloamerDemo"},     {"WindowTitle", "GloamerDemo"}, {"UserDataDirectory", "Pellow"},
        {"WindowWidth", "800"},         {"WindowHeight", "600"},        {"FPS", "60"},
        {"DebugMode", "0"},             {"MsgWaitMarkSpeed", "0.25"},   {"TitleSceneScriptFilename", "pg\\title.txt"},
        {"MsgWinFilename", "obj\\f_000_000.bmp"},
    };
    for (const auto& [key, value] : values) EXPECT_EQ(init.GetString(key), value) << key;

    // The phase-window record: its key line, two picture lines, the end mark.
    ASSERT_TRUE(reader.SeekLine(0));
    std::string line;
    while (reader.ReadLine(&line) && line != "#PhaseWinFilename") {
    }
    std::vector<std::string> record;
    while (reader.ReadLine(&line) && line != "##") record.push_back(line);
    EXPECT_EQ(record, (std::vector<std::string>{"obj\\f_000_000.bmp", "obj\\f_000_004.bmp"}));
}

struct Picture {
    const char* path;
    int width, height;
    int columns, rows;
    bool alphaPlane;
};

// The pictures of the logo, title and main menu scenes, the confirmation
// window and the menu screens' counters, by the names those scenes load.
const Picture kPictures[] = {
    {"obj\\a_000_000.bmp", 800, 600, 1, 1, false}, {"obj\\a_000_001.bmp", 208, 88, 1, 1, true},
    {"obj\\a_000_002.bmp", 528, 40, 1, 1, true},   {"obj\\a_000_003.bmp", 800, 600, 1, 1, false},
    {"obj\\b_000_000.bmp", 800, 600, 1, 1, false}, {"obj\\b_000_001.bmp", 344, 240, 1, 1, true},
    {"obj\\b_000_002.bmp", 320, 24, 1, 1, true},   {"obj\\b_000_003.bmp", 300, 32, 1, 1, true},
    {"obj\\b_000_004.bmp", 2000, 140, 10, 5, true}, {"obj\\d_000_000.bmp", 576, 360, 1, 1, false},
    {"obj\\d_000_001.bmp", 576, 360, 1, 1, false}, {"obj\\d_000_002.bmp", 576, 360, 1, 1, false},
    {"obj\\c_000_008.bmp", 576, 360, 1, 1, false},
    {"obj\\c_000_011.bmp", 576, 360, 1, 1, false}, {"obj\\c_000_017.bmp", 576, 360, 1, 1, false},
    {"obj\\c_001_000.bmp", 160, 120, 1, 3, false}, {"obj\\c_001_001.bmp", 160, 120, 1, 3, false},
    {"obj\\c_000_014.bmp", 160, 120, 1, 3, false}, {"obj\\c_000_012.bmp", 576, 360, 1, 1, false},
    {"obj\\c_000_009.bmp", 576, 360, 1, 1, false},
    // The digit strips of the gallery's and the viewer's page counters lie
    // over the screens: clear around the digits.
    {"obj\\c_000_016.bmp", 99, 8, 11, 1, true},  {"obj\\c_000_019.bmp", 132, 16, 11, 1, true},
    {"rule\\r_000.bmp", 800, 600, 1, 1, true},     {"rule\\r_001.bmp", 800, 600, 1, 1, true},
};

TEST_F(DemoGame, PicturesLoadWithTheirSizesCellsAndPlanes) {
    for (const Picture& p : kPictures) {
        Graphics2D::CImageFile image;
        ASSERT_TRUE(image.Open(p.path)) << p.path;
        EXPECT_EQ(image.GetSize().cx, p.width) << p.path;
        EXPECT_EQ(image.GetSize().cy, p.height) << p.path;
        EXPECT_EQ(p.width % p.columns, 0) << p.path;
        EXPECT_EQ(p.height % p.rows, 0) << p.path;
        EXPECT_EQ(image.GetAlphaBits() != nullptr, p.alphaPlane) << p.path;
    }
}

// The bytes of a picture's top rows (its title bar), or empty when it does
// not load.
std::string TopRows(const std::string& path, int rows) {
    Graphics2D::CImageFile image;
    if (!image.Open(path) || image.GetSize().cy < rows) return "";
    std::string bytes;
    const int height = image.GetSize().cy;
    for (int y = 0; y < rows; ++y) {
        const auto* row = reinterpret_cast<const char*>(image.GetBits() + (height - 1 - y) * image.GetPitch());
        bytes.append(row, static_cast<size_t>(image.GetPitch()));
    }
    return bytes;
}

// The script frame's boxes: a question offers the yes and no pictures, a
// notice its one OK picture, and each box's picture loads; the title bar of
// a notice says it is one, not a question (every notice bears the same
// title, every question the questions').
TEST_F(DemoGame, NoticeBoxesAnswerWithOkAndQuestionsWithYesAndNo) {
    const std::string yes = "obj\\c_001_000.bmp", no = "obj\\c_001_001.bmp", ok = "obj\\c_000_014.bmp";
    const std::map<std::string, std::vector<std::string>> expected = {
        {"#msgbox_exit", {yes, no}},      {"#msgbox_gototitle", {yes, no}}, {"#msgbox_moresave", {yes, no}},
        {"#msgbox_savefailed", {ok}},     {"#msgbox_loadfailed", {ok}},
    };
    File::CScriptReader reader;
    ASSERT_TRUE(reader.Load("cfg\\MessageBox.ini"));
    std::map<std::string, std::vector<std::string>> records;  // the first field of each value line
    std::string fields[2], key;
    while (reader.Read(2, fields)) {
        if (fields[0] == "##") key.clear();
        else if (fields[0].rfind("#msgbox_", 0) == 0) key = fields[0];
        else if (!key.empty()) records[key].push_back(fields[0]);
    }
    constexpr size_t kBoxLines = 4, kButtonLines = 8;
    constexpr int kTitleRows = 40;
    std::map<bool, std::vector<std::string>> titles;  // by whether the box is a notice
    for (const auto& [box, buttons] : expected) {
        SCOPED_TRACE(box);
        const std::vector<std::string>& lines = records[box];
        ASSERT_FALSE(lines.empty());
        std::vector<std::string> images;
        for (size_t at = kBoxLines; at < lines.size(); at += kButtonLines) images.push_back(lines[at]);
        EXPECT_EQ(images, buttons);
        const std::string title = TopRows(lines[0], kTitleRows);
        EXPECT_FALSE(title.empty()) << lines[0];
        titles[buttons.size() == 1].push_back(title);
    }
    for (const auto& [notice, seen] : titles) {
        for (const std::string& title : seen) EXPECT_TRUE(title == seen.front()) << "notice " << notice;
    }
    EXPECT_FALSE(titles[true].front() == titles[false].front()) << "a notice is titled as a question";
}

// The rule images are greys whose plane repeats the grey: the software
// fade reads the blue, the device the alpha. r_000 grows from left to
// right, r_001 from the centre out.
TEST_F(DemoGame, RuleImagesAreGreysWithAnEqualPlane) {
    for (const char* path : {"rule\\r_000.bmp", "rule\\r_001.bmp"}) {
        Graphics2D::CImageFile image;
        ASSERT_TRUE(image.Open(path)) << path;
        ASSERT_NE(image.GetAlphaBits(), nullptr) << path;
        const int width = image.GetSize().cx, height = image.GetSize().cy;
        auto grey = [&](int x, int y) {
            const uint8_t* bgr = image.GetBits() + (height - 1 - y) * image.GetPitch() + 3 * x;
            EXPECT_TRUE(bgr[0] == bgr[1] && bgr[1] == bgr[2]) << path << " at " << x << "," << y;
            EXPECT_EQ(image.GetAlphaBits()[y * width + x], bgr[0]) << path << " at " << x << "," << y;
            return bgr[0];
        };
        for (int y = 0; y < height; y += 37) {
            for (int x = 0; x < width; x += 29) grey(x, y);
        }
        if (std::string(path) == "rule\\r_000.bmp") {
            EXPECT_EQ(grey(0, 300), 0);
            EXPECT_EQ(grey(799, 0), 255);
            EXPECT_LT(grey(200, 10), grey(600, 10));
        } else {
            EXPECT_LT(grey(400, 300), 2);
            EXPECT_GT(grey(0, 0), 250);
            EXPECT_LT(grey(400, 200), grey(400, 20));
        }
    }
}

TEST_F(DemoGame, FlatScreensUseThePalettePath) {
    std::string bmp;
    ASSERT_TRUE(LoadBytes("obj\\a_000_003.bmp", &bmp));
    ASSERT_GE(bmp.size(), 54u + 1024u);
    EXPECT_EQ(os::le::Read16(bmp.data() + 28), 8);    // bits per pixel
    EXPECT_EQ(os::le::Read32(bmp.data() + 46), 256u);  // palette entries
    EXPECT_EQ(os::le::Read32(bmp.data() + 10), 54u + 1024u);
    EXPECT_EQ(bmp.size(), 54u + 1024u + 800u * 600u);
}

// Mean brightness and colourfulness of a cell's visible pixels.
struct CellLook {
    double brightness = 0, colour = 0, brightest = 0;
};

CellLook LookOf(Graphics2D::CImageFile& image, int col, int row, int cellW, int cellH) {
    CellLook look;
    int counted = 0;
    const int height = image.GetSize().cy, width = image.GetSize().cx;
    for (int y = row * cellH; y < (row + 1) * cellH; ++y) {
        const uint8_t* bgr = image.GetBits() + (height - 1 - y) * image.GetPitch();
        for (int x = col * cellW; x < (col + 1) * cellW; ++x) {
            if (image.GetAlphaBits()[y * width + x] < 128) continue;
            const int b = bgr[3 * x], g = bgr[3 * x + 1], r = bgr[3 * x + 2];
            const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
            look.brightness += luma;
            look.colour += std::max({r, g, b}) - std::min({r, g, b});
            look.brightest = std::max(look.brightest, luma);
            ++counted;
        }
    }
    if (counted > 0) look.brightness /= counted, look.colour /= counted;
    return look;
}

TEST_F(DemoGame, LockedMenuCellsLookDisabled) {
    Graphics2D::CImageFile sheet;
    ASSERT_TRUE(sheet.Open("obj\\b_000_004.bmp"));
    ASSERT_NE(sheet.GetAlphaBits(), nullptr);
    constexpr int kLockedRow = 0, kOverRow = 3, kNormalRow = 4;
    for (int button = 0; button < 10; ++button) {
        const CellLook locked = LookOf(sheet, button, kLockedRow, 200, 28);
        const CellLook normal = LookOf(sheet, button, kNormalRow, 200, 28);
        const CellLook over = LookOf(sheet, button, kOverRow, 200, 28);
        EXPECT_LT(locked.brightness, normal.brightness * 0.8) << button;
        // A dim label: nothing in the cell comes near the normal label's white.
        EXPECT_LT(locked.brightest, normal.brightest * 0.6) << button;
        EXPECT_LT(locked.colour, 16) << button;
        EXPECT_GT(over.colour, normal.colour + 40) << button;
    }
}

TEST_F(DemoGame, ShippedThroughEveryKindOfLookup) {
    // game path, the file on disk that serves it, a loose file that must be absent
    const struct {
        const char* path;
        const char* servedBy;
        const char* notLoose;
    } cases[] = {
        {"cfg\\init.ini", "cfg/init.ini", nullptr},
        {"obj\\b_000_000.bmp", "obj/b_000_000.bmp", nullptr},
        {"obj\\b_000_004.alp", "obj/b_000_004.alp", nullptr},
        {"obj\\a_000_000.bmp", "obj.pak", "obj/a_000_000.bmp"},
        {"obj\\a_000_001.alp", "obj.pak", "obj/a_000_001.alp"},
        {"obj\\d_000_001.bmp", "obj.pak", "obj/d_000_001.bmp"},
        {"sys\\001.ogg", "sys.pak", "sys/001.ogg"},
        {"bgm\\bgm_005.ogg", "bgm/bgm_005111103103.pak", "bgm/bgm_005.ogg"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Loads(c.path)) << c.path;
        EXPECT_TRUE(fs::is_regular_file(c.servedBy)) << c.servedBy;
        if (c.notLoose) {
            EXPECT_FALSE(fs::exists(c.notLoose)) << c.notLoose;
        }
    }
}

TEST_F(DemoGame, SoundsDecodeWithTheirFormatsAndLengths) {
    const struct {
        const char* path;
        int channels;
        double shortest, longest;
    } cases[] = {
        {"sys\\001.ogg", 1, 0.15, 0.3},
        {"sys\\002.ogg", 1, 0.15, 0.3},
        {"sys\\004.ogg", 1, 0.05, 0.3},
        {"bgm\\bgm_005.ogg", 2, 8.0, 8.0},
    };
    for (const auto& c : cases) {
        Sound::CAudioFile sound;
        ASSERT_TRUE(sound.Open(c.path)) << c.path;
        EXPECT_EQ(sound.GetType(), 2) << c.path;
        const WAVEFORMATEX* format = sound.GetFormat();
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->nChannels, c.channels) << c.path;
        EXPECT_EQ(format->nSamplesPerSec, 44100u) << c.path;
        EXPECT_EQ(format->wBitsPerSample, 16) << c.path;
        EXPECT_GE(sound.GetLength(), c.shortest - 1e-6) << c.path;
        EXPECT_LE(sound.GetLength(), c.longest + 1e-6) << c.path;
        // Seekable: the music player loops by seeking back.
        EXPECT_TRUE(sound.Seek(c.shortest / 2)) << c.path;
        char pcm[4096];
        EXPECT_EQ(sound.Read(pcm, sizeof pcm, true, nullptr), sizeof pcm) << c.path;
    }
}

// The talk pictures: backgrounds, event pictures, the characters in their
// expressions with transparent, softly edged .alp planes, each character's
// second rendition, and the blinking strip on the keyed green.
const Picture kTalkPictures[] = {
    {"bg\\bg_000.bmp", 800, 600, 1, 1, false},   {"bg\\bg_001.bmp", 800, 600, 1, 1, false},
    {"bg\\bg_002.bmp", 800, 600, 1, 1, false},   {"bg\\bg_003.bmp", 800, 600, 1, 1, false},
    {"ev\\ev_001.bmp", 800, 600, 1, 1, false},   {"ev\\ev_002.bmp", 800, 600, 1, 1, false},
    {"ev\\ev_003.bmp", 800, 600, 1, 1, false},   {"ev\\ev_004.bmp", 800, 600, 1, 1, false},
    {"ev\\ev_004s.bmp", 800, 600, 1, 1, false},  {"sc\\ch_a.bmp", 300, 560, 1, 1, true},
    {"sc\\ch_b.bmp", 300, 560, 1, 1, true},      {"sc\\sc9_001_000.bmp", 300, 560, 1, 1, true},
    {"sc\\sc9_002_000.bmp", 300, 560, 1, 1, true}, {"sc\\sc9_003_000.bmp", 300, 560, 1, 1, true},
    {"sc\\sc9_001_001.bmp", 300, 560, 1, 1, true}, {"sc\\sc9_002_001.bmp", 300, 560, 1, 1, true},
    {"sc\\sc9_003_001.bmp", 300, 560, 1, 1, true}, {"sc_h\\sc9_000_000.bmp", 300, 560, 1, 1, true},
    {"sc_h\\sc9_000_001.bmp", 300, 560, 1, 1, true}, {"sc\\ch_a_anim.bmp", 1200, 560, 4, 1, false},
};

TEST_F(DemoGame, TalkPicturesAndTheirReducedCopies) {
    for (const Picture& p : kTalkPictures) {
        SCOPED_TRACE(p.path);
        Graphics2D::CImageFile image;
        ASSERT_TRUE(image.Open(p.path));
        EXPECT_EQ(image.GetSize().cx, p.width);
        EXPECT_EQ(image.GetSize().cy, p.height);
        EXPECT_EQ(p.width % p.columns, 0);
        EXPECT_EQ(image.GetAlphaBits() != nullptr, p.alphaPlane);
        // The reduced copy: an eighth of each cell, in the small archive
        // only, with a plane wherever the game loads it without colour key
        // over transparency.
        const std::string small = std::string("obj\\small\\") + p.path;
        Graphics2D::CImageFile reduced;
        ASSERT_TRUE(reduced.Open(small));
        EXPECT_EQ(reduced.GetSize().cx, p.width / p.columns / 8 * p.columns);
        EXPECT_EQ(reduced.GetSize().cy, p.height / 8);
        EXPECT_EQ(reduced.GetAlphaBits() != nullptr, p.alphaPlane || p.columns > 1);
        std::string loose = small;
        std::replace(loose.begin(), loose.end(), '\\', '/');
        EXPECT_FALSE(fs::exists(loose));
    }
    EXPECT_TRUE(fs::is_regular_file("obj/small.pak"));
    EXPECT_TRUE(Loads("sc_h\\sc0_000_000.bmp")) << "the probe of second renditions";
}

TEST_F(DemoGame, SpritesHaveSoftEdgesAndTheStripIsKeyed) {
    for (const char* path : {"sc\\ch_a.bmp", "sc\\sc9_002_001.bmp", "sc_h\\sc9_000_001.bmp"}) {
        SCOPED_TRACE(path);
        Graphics2D::CImageFile image;
        ASSERT_TRUE(image.Open(path));
        ASSERT_NE(image.GetAlphaBits(), nullptr);
        const uint8_t* alpha = image.GetAlphaBits();
        const int width = image.GetSize().cx, height = image.GetSize().cy;
        EXPECT_EQ(alpha[0], 0) << "the corners are clear";
        EXPECT_EQ(alpha[width * height - 1], 0);
        EXPECT_EQ(alpha[(height / 2) * width + width / 2], 255) << "the body is opaque";
        const int soft = static_cast<int>(std::count_if(alpha, alpha + width * height, [](uint8_t a) { return a > 0 && a < 255; }));
        EXPECT_GT(soft, 200) << "the edges blend";
    }
    // Every expression of a character has its second rendition.
    for (int character = 0; character < 2; ++character) {
        for (int expression = 1; expression <= 3; ++expression) {
            char name[32], second[32];
            std::snprintf(name, sizeof name, "sc\\sc9_%03d_%03d.bmp", expression, character);
            std::snprintf(second, sizeof second, "sc_h\\sc9_000_%03d.bmp", character);
            EXPECT_TRUE(Loads(name)) << name;
            EXPECT_TRUE(Loads(second)) << second;
        }
    }
    Graphics2D::CImageFile strip;
    ASSERT_TRUE(strip.Open("sc\\ch_a_anim.bmp"));
    const int height = strip.GetSize().cy;
    for (int cell = 0; cell < 4; ++cell) {
        const uint8_t* corner = strip.GetBits() + (height - 1) * strip.GetPitch() + 3 * (300 * cell);
        EXPECT_EQ(corner[0], 0) << cell;
        EXPECT_EQ(corner[1], 255) << cell;
        EXPECT_EQ(corner[2], 0) << cell;
    }
}

// The message window's button labels (capitals, row 0 of the 16 x 5 sheet
// of 48 x 24 cells) are lettered alike: the ink of each stands as tall as
// the others' (Q's tail left out: QSAVE and QLOAD are measured on their
// other letters).
TEST_F(DemoGame, MessageButtonLabelsShareOneSize) {
    Graphics2D::CImageFile sheet;
    ASSERT_TRUE(sheet.Open("obj\\f_001_000.bmp"));
    ASSERT_EQ(sheet.GetSize().cx, 16 * 48);
    const int height = sheet.GetSize().cy;
    auto bright = [&](int x, int y) {
        const uint8_t* p = sheet.GetBits() + (height - 1 - y) * sheet.GetPitch() + 3 * x;
        return p[0] >= 0xc0 && p[1] >= 0xc0 && p[2] >= 0xc0 && p[1] != 0xff;
    };
    std::vector<int> inkHeights;
    for (int column = 0; column < 16; ++column) {
        // Q is the first letter of columns 2 and 3: start after it.
        const int left = column * 48 + (column == 2 || column == 3 ? 24 : 0);
        int top = 24, bottom = -1;
        for (int y = 0; y < 24; ++y) {
            for (int x = left; x < column * 48 + 48; ++x) {
                if (bright(x, y)) top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
        inkHeights.push_back(bottom - top + 1);
    }
    const auto [low, high] = std::minmax_element(inkHeights.begin(), inkHeights.end());
    EXPECT_LE(*high - *low, 1) << ::testing::PrintToString(inkHeights);
}

// The choice panel (drawn at (112, 72)) lies under every answer of a
// four-answer choice and leaves clear what stays live beside it: the
// message window's buttons and their tips (cfg\\msg_button.ini) and the
// value plate (312 x 190 at the top right).
TEST_F(DemoGame, ChoicePanelLeavesTheButtonsTipsAndPlateClear) {
    struct Box {
        std::string what;
        int x, y, w, h;
    };
    std::vector<Box> clear = {{"value plate", 488, 0, 312, 190}};
    DuruZudo::CLayoutReader layout;
    ASSERT_TRUE(layout.Load("cfg\\msg_button.ini"));
    std::string key;
    while (layout.NextKey(&key)) {
        const std::vector<DuruZudo::LayoutLine> lines = layout.ReadRecord(12);
        const std::string& function = lines[0].Name();
        clear.push_back({function, lines[3].Int(0), lines[3].Int(1), 48, 24});
        clear.push_back({function + " tip", lines[11].Int(0), lines[11].Int(1), 96, 20});
    }
    ASSERT_GE(clear.size(), 30u);
    Graphics2D::CImageFile panel;
    ASSERT_TRUE(panel.Open("obj\\e_000_000.bmp"));
    ASSERT_NE(panel.GetAlphaBits(), nullptr);
    const int width = panel.GetSize().cx, height = panel.GetSize().cy;
    auto alphaAt = [&](int screenX, int screenY) -> int {
        const int x = screenX - 112, y = screenY - 72;
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return panel.GetAlphaBits()[y * panel.GetAlphaPitch() + x];
    };
    for (const Box& b : clear) {
        int covered = 0;
        for (int y = b.y; y < b.y + b.h; ++y) {
            for (int x = b.x; x < b.x + b.w; ++x) covered += alphaAt(x, y) != 0 ? 1 : 0;
        }
        EXPECT_EQ(covered, 0) << b.what << " at (" << b.x << ", " << b.y << ")";
    }
    for (const int y : {208, 258, 308, 358}) {
        for (const auto& [x, dy] : {std::pair{272, 0}, std::pair{527, 0}, std::pair{272, 43}, std::pair{527, 43}}) {
            EXPECT_NE(alphaAt(x, y + dy), 0) << "the answer at y " << y;
        }
    }
}

// The overwrite question's comment field (the text entry the game places at
// (172, 273), 470 x 20, inside the window drawn at (112, 72)) lies dark
// under the entry's white text and white caret.
TEST_F(DemoGame, CommentFieldIsDarkUnderTheWhiteTextAndCaret) {
    Graphics2D::CImageFile window;
    ASSERT_TRUE(window.Open("obj\\c_000_017.bmp"));
    const int height = window.GetSize().cy;
    int bright = 0;
    for (int y = 273 - 72 + 1; y < 273 - 72 + 19; ++y) {
        for (int x = 172 - 112 + 1; x < 172 - 112 + 469; ++x) {
            const uint8_t* p = window.GetBits() + (height - 1 - y) * window.GetPitch() + 3 * x;
            bright += std::max({p[0], p[1], p[2]}) > 0x60 ? 1 : 0;
        }
    }
    EXPECT_EQ(bright, 0);
}

// The hover pictures of the menu bar's buttons and of the settings
// screen's three below them (cells of 100 x 94 drawn at x 576) and of the
// music room's controls (drawn at x 544) ink nothing at or right of the
// bar's divider (x 656): a tip neither crosses into the bar nor covers a
// button there.
TEST_F(DemoGame, HoverTipsStayLeftOfTheMenuBar) {
    constexpr int kDivider = 656;
    for (const auto& [path, drawnAt] : {std::pair{"obj\\c_000_006.bmp", 576}, std::pair{"obj\\c_000_090.bmp", 576},
                                        std::pair{"obj\\c_000_087.bmp", 544}}) {
        SCOPED_TRACE(path);
        Graphics2D::CImageFile strip;
        ASSERT_TRUE(strip.Open(path));
        ASSERT_NE(strip.GetAlphaBits(), nullptr);
        const int width = strip.GetSize().cx, height = strip.GetSize().cy;
        ASSERT_EQ(width % 100, 0);
        int inked = 0, across = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (strip.GetAlphaBits()[y * strip.GetAlphaPitch() + x] == 0) continue;
                ++inked;
                across += drawnAt + x % 100 >= kDivider ? 1 : 0;
            }
        }
        EXPECT_GT(inked, 0);
        EXPECT_EQ(across, 0);
    }
}

// Below the overwrite question's comment field, a few rows of the window's
// own background part the field's box from the buttons' panel: down the
// column through both, the rows that differ from the window's plain edge
// (x 20) are the field, then plain rows, then the panel.
TEST_F(DemoGame, CommentFieldStandsClearOfTheButtonsPanel) {
    Graphics2D::CImageFile window;
    ASSERT_TRUE(window.Open("obj\\c_000_017.bmp"));
    const int height = window.GetSize().cy;
    const auto plain = [&](int y) {
        const uint8_t* row = window.GetBits() + (height - 1 - y) * window.GetPitch();
        return std::equal(row + 3 * 300, row + 3 * 300 + 3, row + 3 * 20);
    };
    int y = 273 - 72 + 10;  // inside the field
    ASSERT_FALSE(plain(y));
    while (y < height && !plain(y)) ++y;
    int gap = 0;
    while (y < height && plain(y)) ++gap, ++y;
    EXPECT_GE(gap, 4);
    EXPECT_LT(y, 306 - 72) << "the panel begins above the first button";
}

// The script frame's notices (a save or a load that failed) say, in both
// languages, what the game's own notices say: every line of each.
TEST(DemoNotices, SayWhatTheGamesNoticesSay) {
    demo::Canvas::TakeDrawnCaptions();
    demo::GameFolder folder;
    ASSERT_TRUE(demo::AddConfirmWindows(folder));
    std::vector<std::string> drawn;
    for (const demo::Canvas::DrawnCaption& caption : demo::Canvas::TakeDrawnCaptions()) drawn.push_back(caption.text);
    for (const CAdvCheckWindow::Notice& notice : CAdvCheckWindow::Notices()) {
        for (const std::string& text : {std::string(notice.english), os::SjisToUtf8(notice.japanese)}) {
            size_t from = 0;
            for (size_t end = 0; end != std::string::npos; from = end + 1) {
                end = text.find('\n', from);
                const std::string line = text.substr(from, end == std::string::npos ? end : end - from);
                EXPECT_NE(std::find(drawn.begin(), drawn.end(), line), drawn.end()) << line;
            }
        }
    }
}

// The aura's flames are cut flat along each strip's lowest shown row (two
// rows above its bottom) and run straight up its sides near there: the
// lowest eight shown rows of every strip lie behind the opaque figure.
TEST_F(DemoGame, AuraStripsRiseFromBehindTheFigure) {
    Graphics2D::CImageFile figure;
    ASSERT_TRUE(figure.Open("ev\\aura.bmp"));
    ASSERT_NE(figure.GetAlphaBits(), nullptr);
    const int width = figure.GetSize().cx, height = figure.GetSize().cy;
    File::CScriptReader strips;
    ASSERT_TRUE(strips.Load("ev\\aura.txt"));
    std::string f[3];
    ASSERT_TRUE(strips.Read(3, f));
    ASSERT_TRUE(strips.Read(3, f));
    ASSERT_EQ(f[0], "#aura_pos");
    int count = 0;
    while (strips.Read(3, f) && f[0] != "##") {
        const int h = std::stoi(f[0]), x1 = std::stoi(f[1]), x2 = std::stoi(f[2]);
        ++count;
        int exposed = 0;
        for (int y = std::max(0, h - 10); y < h - 2 && y < height; ++y) {
            for (int x = std::max(0, x1); x < x2 && x < width; ++x) {
                exposed += figure.GetAlphaBits()[y * figure.GetAlphaPitch() + x] < 0x80 ? 1 : 0;
            }
        }
        EXPECT_EQ(exposed, 0) << "the strip " << h << " " << x1 << " " << x2;
    }
    EXPECT_GE(count, 2);
}

// The effect overlays draw their images without a colour key: the noise and
// the cloud bands are clear wherever the scene should show, and a sand
// grain (drawn up to 20 times its size about its middle) is a speck of a
// few texels there.
TEST_F(DemoGame, EffectOverlaysAreClearAroundWhatTheyDraw) {
    struct Overlay {
        const char* path;
        double mostOpaque;  // the largest share of pixels with any alpha
    };
    for (const Overlay& o : {Overlay{"sys\\noise2_small.bmp", 0.05}, Overlay{"bg\\cloud_x.bmp", 0.9},
                             Overlay{"bg\\cloud_y.bmp", 0.9}, Overlay{"parts\\0_000_000.bmp", 0.02},
                             Overlay{"parts\\0_000_002.bmp", 0.02}}) {
        SCOPED_TRACE(o.path);
        Graphics2D::CImageFile image;
        ASSERT_TRUE(image.Open(o.path));
        ASSERT_NE(image.GetAlphaBits(), nullptr);
        const uint8_t* alpha = image.GetAlphaBits();
        const int width = image.GetSize().cx, height = image.GetSize().cy, count = width * height;
        const auto seen = std::count_if(alpha, alpha + count, [](uint8_t a) { return a > 0; });
        EXPECT_GT(seen, 0);
        EXPECT_LE(seen, o.mostOpaque * count);
    }
    Graphics2D::CImageFile grain;
    ASSERT_TRUE(grain.Open("parts\\0_000_001.bmp"));
    EXPECT_EQ(grain.GetSize().cx, 64);
    EXPECT_EQ(grain.GetSize().cy, 64);
    ASSERT_NE(grain.GetAlphaBits(), nullptr);
    EXPECT_GT(grain.GetAlphaBits()[32 * 64 + 32], 128) << "the speck sits in the middle";
    // A band fades out before its short sides and tiles along its long one.
    Graphics2D::CImageFile band;
    ASSERT_TRUE(band.Open("bg\\cloud_x.bmp"));
    ASSERT_NE(band.GetAlphaBits(), nullptr);
    const int width = band.GetSize().cx, height = band.GetSize().cy;
    const uint8_t* alpha = band.GetAlphaBits();
    for (int x = 0; x < width; ++x) {
        EXPECT_EQ(alpha[x], 0) << x;
        EXPECT_EQ(alpha[(height - 1) * width + x], 0) << x;
    }
    for (int y = 0; y < height; ++y) EXPECT_NEAR(alpha[y * width], alpha[y * width + width - 1], 8) << y;
}

// A caption the text layer would show with a '?' (its character has no
// Shift-JIS form) fails its screen group, and so the demo's build, with the
// caption named.
const char* g_Caption = "";

bool DrawCaption(demo::GameFolder& folder) {
    demo::Canvas c(64, 32);
    c.TextCentred(c.Bounds(), g_Caption, demo::TextStyle{});
    return folder.Add("obj\\test.txt", "drawn");
}

TEST(DemoBuild, ACaptionShiftJisCannotHoldFailsItsGroup) {
    const struct {
        const char* caption;
        bool built;
    } cases[] = {{"PLAY ▲ ■ 再生 ?", true}, {"▶", false}, {"II ▶", false}, {"PLAY", true}};
    for (const auto& c : cases) {
        g_Caption = c.caption;
        demo::GameFolder folder;
        std::string error;
        EXPECT_EQ(demo::RunScreenGroup(demo::ScreenGroup{"test screens", DrawCaption}, folder, &error), c.built)
            << c.caption;
        if (!c.built) {
            EXPECT_NE(error.find(c.caption), std::string::npos) << error;
        }
    }
}

// A caption whose ink leaves its picture (or the layer it is drawn in) is
// named; one that stays whole is not.
TEST(DemoCaptions, ACaptionCutByItsPictureIsNamed) {
    const demo::TextStyle style{demo::Face::PGothic, 20, false};
    demo::Canvas::TakeCutCaptions();
    demo::Canvas picture(120, 40);
    picture.Text(10, 5, "gypsy", style);
    EXPECT_TRUE(demo::Canvas::TakeCutCaptions().empty());
    picture.Text(10, 40 - 20, "gypsy", style);
    picture.Text(-6, 5, "Wide", style);
    EXPECT_EQ(demo::Canvas::TakeCutCaptions(), (std::vector<std::string>{"gypsy", "Wide"}));
}

// Every caption of the demo's pictures (titles, questions and notices, the
// script frame's boxes, button labels and the menus' texts) keeps all of
// its ink on the picture it is drawn on, under the fonts of this process.
TEST(DemoCaptions, EveryCaptionKeepsItsInkOnItsPicture) {
    demo::Canvas::TakeCutCaptions();
    std::vector<std::string> cut;
    for (const demo::ScreenGroup& group : demo::ScreenGroups()) {
        demo::GameFolder folder;
        std::string error;
        ASSERT_TRUE(demo::RunScreenGroup(group, folder, &error)) << error;
        for (const std::string& caption : demo::Canvas::TakeCutCaptions()) cut.push_back(group.name + (": " + caption));
    }
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
}

// The same with DejaVu alone and with DejaVu and the IPA faces.
TEST(DemoCaptions, InEitherFontSetUp) {
    if (!gloam::testing::PassInEachFontSetUp("DemoCaptions.EveryCaptionKeepsItsInkOnItsPicture"))
        GTEST_SKIP() << "DejaVu Sans or an IPA face is missing";
}

// The folder on disk is what the generator makes now (same bytes: the
// build is deterministic and up to date).
TEST_F(DemoGame, FolderMatchesAFreshBuild) {
    demo::GameFolder files, shipped;
    std::string error;
    ASSERT_TRUE(demo::BuildDemoGame(GLOAM_SOURCE_DIR "/demo", &files, &error)) << error;
    ASSERT_TRUE(demo::Pack(files, demo::ShippingPlan(), &shipped, &error)) << error;
    for (const auto& [path, bytes] : shipped.Files()) {
        std::ifstream in(demo::NativePath(".", path), std::ios::binary);
        const std::string onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(onDisk == bytes) << path;
    }
}

}  // namespace
