// Pictures of the script frame's settings and sound view screens that the
// game's own menus do not have: the hover captions of their menu buttons,
// options, sliders and player controls, the 24-bit option button, the sound
// view's track buttons and its stop sign.  Both layouts ("cfg\ConfigScene.ini",
// "cfg\SoundViewScene.ini") reuse the menu screens' backgrounds, sheets,
// slider parts and digits besides these.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/demo/Screens.h"
#include "tools/demo/Widgets.h"

namespace demo {

namespace {

constexpr uint32_t kPanel = 0x141a2e;

bool Add(GameFolder& folder, const std::string& base, const Canvas& canvas, Plane plane = Plane::None) {
    return AddPicture(folder, base, canvas, Depth::True24, plane);
}

std::string Name(int group, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "obj\\s_%03d_%03d", group, number);
    return name;
}

// A caption in a rounded frame on a clear picture: the hover explanation.
Canvas HoverCaption(int w, int h, const std::string& text) {
    Canvas c(w, h, 0x00ffffff);
    TextStyle style{Face::PGothic, h * 11 / 20, true, Rgb(0xffe8a0)};
    style.outline = 1, style.outlineColor = 0xe0101020;
    c.RoundBox(c.Bounds().Inset(1), 6, WithAlpha(0x101828, 0xc0));
    c.RoundFrame(c.Bounds().Inset(1), 6, 1, WithAlpha(0xffe8a0, 0xc0));
    c.TextCentred(c.Bounds(), text, Canvas::Fit(text, style, w - 12));
    return c;
}

const std::vector<ButtonState> kFiveStates = {ButtonState::Normal, ButtonState::Over, ButtonState::Down,
                                              ButtonState::DownOver, ButtonState::Locked};
const std::vector<ButtonState> kThreeStates = {ButtonState::Normal, ButtonState::Over, ButtonState::Down};

}  // namespace

bool AddScriptMenuHovers(GameFolder& folder) {
    // The menu buttons (obj\s_003_000 .. 008, in the order of their keys).
    const std::vector<std::string> bar = {"セーブ", "ロード", "ギャラリー", "回想", "音楽",
                                          "設定", "タイトルへ", "終了", "戻る"};
    for (size_t i = 0; i < bar.size(); ++i) {
        if (!Add(folder, Name(3, static_cast<int>(i)), HoverCaption(100, 30, bar[i]), Plane::Alpha)) return false;
    }
    // The settings' explanations (obj\s_003_010 ..), one a group of options.
    const std::vector<std::string> settings = {
        "画面モードを選びます",       "効果の演出を切り替えます", "ウェイトを切り替えます",
        "説明の表示を切り替えます",   "確認を出すか選びます",     "スキップの範囲を選びます",
        "右クリックの動作を選びます", "キャラごとの音声です",     "音量を試聴します",
        "初期値に戻します",           "変更を取り消します",       "決定して戻ります",
        "ウィンドウの明るさ",         "文字の速さ",               "オートの速さ",
        "ウェイトの長さ",             "音楽の音量",               "効果音の音量",
        "音声の音量"};
    for (size_t i = 0; i < settings.size(); ++i) {
        if (!Add(folder, Name(3, 10 + static_cast<int>(i)), HoverCaption(280, 34, settings[i]), Plane::Alpha)) {
            return false;
        }
    }
    // The sound view's player controls (obj\s_006_000 .. 006).
    const std::vector<std::string> player = {"再生", "一時停止", "停止", "前の曲", "次の曲", "シャッフル", "リピート"};
    for (size_t i = 0; i < player.size(); ++i) {
        if (!Add(folder, Name(6, static_cast<int>(i)), HoverCaption(100, 30, player[i]), Plane::Alpha)) return false;
    }
    // Its page buttons (obj\s_006_010).
    return Add(folder, Name(6, 10), HoverCaption(150, 30, "ページを選びます"), Plane::Alpha);
}

bool AddScriptMenuButtons(GameFolder& folder) {
    // The 24-bit option, in the look of the option sheet (72 x 22, five states).
    if (!Add(folder, Name(3, 100), ButtonSheet(72, 22, {"24 BIT"}, kFiveStates, MenuLook(11), Rgb(kPanel)))) return false;
    // The track buttons of sound_view.ini (240 x 22, three states).
    for (int i = 0; i < 5; ++i) {
        const std::string label = "TRACK " + std::to_string(i + 1);
        if (!Add(folder, Name(0, 20 + i), ButtonSheet(240, 22, {label}, kThreeStates, MenuLook(14), Rgb(kPanel)))) {
            return false;
        }
    }
    // The stop sign beside the current track's title.
    Canvas stop(32, 32, Rgb(kPanel));
    stop.Fill(Rect{9, 9, 14, 14}, Rgb(0xff8080));
    return Add(folder, Name(0, 40), stop);
}

}  // namespace demo
