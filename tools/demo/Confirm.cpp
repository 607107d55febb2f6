// Confirmation windows (576 x 360, drawn at (112, 72)) and their yes / no
// buttons (1 x 3 cells of 160 x 40: normal, over, down).  The game opens
// the window with the buttons at (320, 262) and (320, 306), and its zoom
// leaves them at (320, 306) and (320, 364), where they stay while the
// window is open: inside the window at (208, 234) and (208, 292).  The
// comment window leaves the text-entry field the game places at
// (172, 273), inside the window at (60, 201), 470 x 20, a few rows clear of
// the buttons' panel.  The script frame's notices (a save or a load that
// failed) have one button, OK, at the first place, and say what the game's
// own notices say.
#include <string>
#include <string_view>
#include <vector>

#include "game/AdvCheckWindow.h"
#include "platform/os/ShiftJis.h"
#include "tools/demo/Screens.h"
#include "tools/demo/Widgets.h"

namespace demo {

namespace {

constexpr int kWidth = 576;
constexpr int kHeight = 360;
constexpr int kHeaderHeight = 40;
constexpr Rect kButtonArea{188, 224, 200, 118};
constexpr Rect kOkArea{188, 224, 200, 60};
// Under the comment field the panel's top margin is smaller: a few rows of
// the window part them.
constexpr Rect kFieldButtonArea{188, 228, 200, 114};
constexpr Rect kTextField{60, 201, 470, 20};
constexpr int kEnglishLine = 30;
constexpr int kJapaneseLine = 26;
constexpr int kLanguageGap = 10;
// The panel's colour behind the buttons (opaque button cells blend into it).
constexpr uint32_t kPanel = 0x151b30;

// A window's text: its English, then its Japanese, "\n" between lines.
struct Question {
    const char* base;
    std::string english;
    std::string japanese;
    bool textField = false;
    bool notice = false;  // one OK button
};

// The game's notice of `kind` (the game shows its own in a panel of its
// own): the script frame tells the player the same in both languages.
Question Notice(const char* base, int kind) {
    const CAdvCheckWindow::Notice* notice = CAdvCheckWindow::FindNotice(kind);
    if (notice == nullptr) return {base, "", "", false, true};
    return {base, notice->english, os::SjisToUtf8(notice->japanese), false, true};
}

const std::vector<Question>& Questions() {
    static const std::vector<Question> questions = {
        {"obj\\d_000_001", "Quit the game?", "ゲームを終了しますか？"},
        {"obj\\d_000_000", "Return to the title?", "タイトルに戻りますか？"},
        {"obj\\d_000_002", "Go back to your last choice?", "前の選択肢に戻りますか？"},
        {"obj\\c_000_011", "Save here?", "ここにセーブしますか？"},
        {"obj\\c_000_008", "Load this data?", "このデータをロードしますか？"},
        {"obj\\c_000_017", "Overwrite this save?", "上書きしますか？ コメントを入力できます", true},
        // The script frame's notices of a save that could not be written or loaded.
        Notice("obj\\c_000_012", CAdvCheckWindow::kSaveFailed),
        Notice("obj\\c_000_009", CAdvCheckWindow::kLoadFailed),
    };
    return questions;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
        lines.push_back(text.substr(from, end - from));
    }
    lines.push_back(text.substr(from));
    return lines;
}

Canvas Window(const Question& q) {
    Canvas c(kWidth, kHeight);
    c.VerticalGradient(c.Bounds(), Rgb(0x1e2a4c), Rgb(0x0c1122));
    c.HorizontalGradient(Rect{0, 0, kWidth, kHeaderHeight}, Rgb(0x2e4278), Rgb(0x18223e));
    c.Fill(Rect{0, kHeaderHeight, kWidth, 1}, Rgb(0x8fa6d8));
    c.Frame(c.Bounds(), 2, Rgb(0x8fa6d8));
    c.Frame(c.Bounds().Inset(5), 1, WithAlpha(0x8fa6d8, 0x60));
    // A notice only tells: its title says so, a question's asks.
    c.Text(22, 11, q.notice ? "NOTICE ・ お知らせ" : "CONFIRM ・ 確認", TextStyle{Face::PGothic, 18, true, Rgb(0xe8eeff)});

    int top = q.textField ? 56 : 70;
    TextStyle english{Face::PGothic, 24, true, Rgb(0xffffff)};
    english.shadow = 2;
    for (const std::string& line : Lines(q.english)) {
        c.TextCentred(Rect{0, top, kWidth, kEnglishLine}, line, Canvas::Fit(line, english, kWidth - 40));
        top += kEnglishLine;
    }
    top += kLanguageGap;
    const TextStyle japanese{Face::PGothic, 20, false, Rgb(0xd0d8f0)};
    for (const std::string& line : Lines(q.japanese)) {
        c.TextCentred(Rect{0, top, kWidth, kJapaneseLine}, line, Canvas::Fit(line, japanese, kWidth - 40));
        top += kJapaneseLine;
    }

    if (q.textField) {
        c.Text(kTextField.x, kTextField.y - 22, "COMMENT", TextStyle{Face::PGothic, 14, true, Rgb(0xb8c4e0)});
        // Dark: the entry writes white text and a white caret.
        // with a margin around the text, which starts at the field's corner.
        const Rect box{kTextField.x - 4, kTextField.y - 3, kTextField.w + 8, kTextField.h + 4};
        c.Fill(box, Rgb(0x080c18));
        c.Frame(box, 1, Rgb(0x8fa6d8));
    }
    const Rect& buttons = q.notice ? kOkArea : q.textField ? kFieldButtonArea : kButtonArea;
    c.RoundBox(buttons, 8, Rgb(kPanel));
    c.RoundFrame(buttons, 8, 1, WithAlpha(0x8fa6d8, 0x80));
    return c;
}

Canvas AnswerSheet(const char* label) {
    const std::vector<ButtonState> rows = {ButtonState::Normal, ButtonState::Over, ButtonState::Down};
    ButtonLook look;
    look.label = TextStyle{Face::PGothic, 18, true};
    look.radius = 4;
    look.inset = 2;
    look.fillAlpha = 0xff;
    return ButtonSheet(160, 40, {label}, rows, look, Rgb(kPanel));
}

}  // namespace

bool AddConfirmWindows(GameFolder& folder) {
    for (const Question& q : Questions()) {
        if (!AddPicture(folder, q.base, Window(q), Depth::True24, Plane::None)) return false;
    }
    return AddPicture(folder, "obj\\c_001_000", AnswerSheet("YES  はい"), Depth::True24, Plane::None) &&
           AddPicture(folder, "obj\\c_001_001", AnswerSheet("NO  いいえ"), Depth::True24, Plane::None) &&
           AddPicture(folder, "obj\\c_000_014", AnswerSheet("OK"), Depth::True24, Plane::None);
}

}  // namespace demo
