/*
 * Tests the message boxes and the progress display of the text-mode setup UI over pipes. A helper
 * feeds all typed input in advance, runs one callback on the UI and returns what it wrote, which
 * the cases compare with UTF-8 text although the UI is given Shift-JIS.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "installer/TerminalSetupUI.h"
#include "platform/gdi/Gdi.h"
#include "platform/os/ShiftJis.h"

namespace installer_test {
namespace {

namespace UI = TovoGameSDK4th::Installer;

// Runs `show` on a terminal UI fed with `input`; returns what it wrote.
template <class Show>
std::string WithTerminal(const std::string& input, Show show) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // Closing this end lets the UI meet the end of input after the last byte; left open, a box
    // that asks again would wait forever.
    close(in[1]);
    {
        UI::CTerminalSetupUI ui(in[0], out[1]);
        show(ui);
    }
    close(in[0]);
    // The read loop ends only once no writer is left. Nothing is read before that, so the output
    // of one callback has to fit in the pipe.
    close(out[1]);
    std::string written;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    return written;
}

TEST(TerminalSetupUITest, AnswersFollowTheTypedKeysAndEndOfInputIsTheSafeAnswer) {
    struct Case {
        UINT type;
        const char* input;
        int answer;
    };
    // In "x\nO\n" the x names no button, so the box asks again and takes the capital O for the key
    // o. At the end of input the answer is the one that does least: No, Cancel, or OK where there
    // is nothing else.
    const Case cases[] = {
        {UI::MB_OK | UI::MB_ICONERROR, "\n", UI::IDOK},
        {UI::MB_OK, "", UI::IDOK},
        {UI::MB_OKCANCEL, "x\nO\n", UI::IDOK},
        {UI::MB_OKCANCEL, "\n", UI::IDCANCEL},  // an empty line names no button: end of input follows
        {UI::MB_RETRYCANCEL | UI::MB_ICONERROR, "r\n", UI::IDRETRY},
        {UI::MB_RETRYCANCEL, "c\n", UI::IDCANCEL},
        {UI::MB_YESNO, "", UI::IDNO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        int answer = 0;
        const std::string out = WithTerminal(c.input, [&](UI::ISetupUI& ui) {
            answer = ui.MessageBox(nullptr, SJIS("本文"), SJIS("題名"), c.type);
        });
        EXPECT_EQ(answer, c.answer);
        EXPECT_NE(out.find("[題名]\n本文\n"), std::string::npos) << out;
    }
}

TEST(TerminalSetupUITest, ProgressWithoutATerminalPrintsOneLinePerText) {
    // The position prints nothing, a text set before ShowProgress appears under the caption, and
    // one set after DestroyProgress is dropped.
    const std::string out = WithTerminal("", [](UI::ISetupUI& ui) {
        ui.CreateProgress();
        ui.SetProgressText(SJIS("インストール準備中"));
        ui.ShowProgress();
        ui.SetProgressPos(40);
        ui.SetProgressText("GameData\\a");
        ui.DestroyProgress();
        ui.SetProgressText("ignored");
    });
    const std::string caption = gdi::HasJapaneseFace() ? "インストール中 / Installing" : "Installing";
    EXPECT_EQ(out, "\n[" + caption + "]\nインストール準備中\nGameData\\a\n");
}

// A box's keys are named by the labels of the system's boxes, in Japanese
// where an installed face covers it, else in English.
TEST(TerminalSetupUITest, PromptsNameTheButtonsInALanguageTheFontsDraw) {
    struct Case {
        UINT type;
        const char* japanese;
        const char* english;
    };
    const Case cases[] = {
        {UI::MB_OK, "[o] OK  > ", "[o] OK  > "},
        {UI::MB_OKCANCEL, "[o] OK  [c] キャンセル  > ", "[o] OK  [c] Cancel  > "},
        {UI::MB_YESNO, "[y] はい  [n] いいえ  > ", "[y] Yes  [n] No  > "},
        {UI::MB_RETRYCANCEL | UI::MB_ICONERROR, "[r] 再試行  [c] キャンセル  > ", "[r] Retry  [c] Cancel  > "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        const std::string out =
            WithTerminal("", [&](UI::ISetupUI& ui) { ui.MessageBox(nullptr, "text", "caption", c.type); });
        EXPECT_NE(out.find(gdi::HasJapaneseFace() ? c.japanese : c.english), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace installer_test
