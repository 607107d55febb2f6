/*
 * Runs the installer's boxes and progress display over two file descriptors. MessageBox prints the
 * text, then prompts until a line matches a button or input ends. The progress calls keep text and
 * percentage in members, and DrawProgress renders them on one line that is left without a newline.
 * m_LineOpen records that state, so a box or DestroyProgress first ends the line. Texts arrive as
 * Shift-JIS and are converted to UTF-8 on output.
 */
#include "installer/TerminalSetupUI.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "installer/ScriptedSetupUI.h"
#include "installer/SetupTexts.h"
#include "platform/gdi/Gdi.h"
#include "platform/os/Clock.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/Window.h"

namespace TovoGameSDK4th::Installer {
namespace {

// The key that picks each button.
char KeyOf(int answer) {
    // PromptLine and AnswerOf both take their keys from here, so the key shown is the key
    // accepted.
    switch (answer) {
        case IDOK: return 'o';
        case IDCANCEL: return 'c';
        case IDYES: return 'y';
        case IDNO: return 'n';
        case IDRETRY: return 'r';
        case IDABORT: return 'a';
        default: return 'i';
    }
}

// The buttons of a box of `type`, named as the system's boxes name them in
// the language the installed fonts draw.
std::vector<window::BoxButton> ButtonsOf(UINT type) { return window::BoxButtons(type, gdi::HasJapaneseFace()); }

std::string PromptLine(const std::vector<window::BoxButton>& buttons) {
    std::string line;
    for (const window::BoxButton& button : buttons)
        line += std::string("[") + KeyOf(button.answer) + "] " + button.label + "  ";
    return line + "> ";
}

// The answer a line stands for; 0 when it names no button.  An empty line
// takes a box's only button.
int AnswerOf(const std::vector<window::BoxButton>& buttons, const std::string& line) {
    if (line.empty()) return buttons.size() == 1 ? buttons[0].answer : 0;
    // Setting bit 0x20 lowers an ASCII letter, 'Y' (0x59) to 'y' (0x79). Only the first character
    // counts, so "Yes" works as well.
    const char key = static_cast<char>(line[0] | 0x20);
    for (const window::BoxButton& button : buttons) {
        if (KeyOf(button.answer) == key) return button.answer;
    }
    return 0;
}

constexpr int kBarWidth = 30;

}  // namespace

CTerminalSetupUI::CTerminalSetupUI(int in, int out) : m_In(in), m_Out(out), m_Terminal(isatty(out) == 1) {}

CTerminalSetupUI::~CTerminalSetupUI() { DestroyProgress(); }

void CTerminalSetupUI::Write(const std::string& utf8) {
    size_t done = 0;
    while (done < utf8.size()) {
        // write may take only part of the text, so the loop goes on from what was accepted; an
        // interrupted call is repeated, and other errors drop the rest.
        const ssize_t n = ::write(m_Out, utf8.data() + done, utf8.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

bool CTerminalSetupUI::ReadLine(std::string* line) {
    line->clear();
    for (;;) {
        char c;
        // Reading single bytes leaves everything after the newline in the descriptor for the next
        // prompt.
        const ssize_t n = ::read(m_In, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (c == '\n') return true;
        if (c != '\r') line->push_back(c);
    }
}

int CTerminalSetupUI::MessageBox(HWND, const std::string& text, const std::string& caption, UINT type) {
    if (m_LineOpen) Write("\n");
    m_LineOpen = false;
    Write("\n[" + os::SjisToUtf8(caption) + "]\n" + os::SjisToUtf8(text) + "\n");
    const std::vector<window::BoxButton> buttons = ButtonsOf(type);
    int answer = 0;
    while (answer == 0) {
        Write(PromptLine(buttons));
        std::string line;
        if (!ReadLine(&line)) {
            Write("\n");
            // Once input has ended, prompting again could loop forever, so the answer is derived
            // from the box type.
            answer = SafeAnswer(type);
            break;
        }
        answer = AnswerOf(buttons, line);
    }
    // The box has scrolled the bar away, so it is drawn anew below.
    if (m_Visible) DrawProgress(true);
    return answer;
}

HWND CTerminalSetupUI::CreateProgress() {
    m_Exists = true;
    m_Visible = false;
    m_Text.clear();
    m_Percent = 0;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // Ctrl+C is ignored while the progress exists. The previous action is saved for
    // DestroyProgress, which must run before another CreateProgress, or SIG_IGN itself would be
    // saved as the old action.
    m_InterruptIgnored = sigaction(SIGINT, &ignore, &m_OldInterrupt) == 0;
    // There is no window to return; the other progress calls go by m_Exists, not by this handle.
    return nullptr;
}

void CTerminalSetupUI::ShowProgress() {
    if (!m_Exists) return;
    m_Visible = true;
    Write("\n[" + os::SjisToUtf8(ProgressCaption()) + "]\n");
    DrawProgress(true);
}

void CTerminalSetupUI::SetProgressText(const std::string& text) {
    if (!m_Exists) return;
    m_Text = text;
    if (m_Visible) DrawProgress(true);
}

void CTerminalSetupUI::SetProgressPos(uint32_t percent) {
    if (!m_Exists) return;
    m_Percent = percent > 100 ? 100 : percent;
    if (m_Visible) DrawProgress(false);
}

void CTerminalSetupUI::DestroyProgress() {
    if (m_LineOpen) Write("\n");
    m_LineOpen = false;
    m_Exists = false;
    m_Visible = false;
    // Restored only if it was replaced, and the flag is then cleared, so the destructor may call
    // this again after an explicit call.
    if (m_InterruptIgnored) sigaction(SIGINT, &m_OldInterrupt, nullptr);
    m_InterruptIgnored = false;
}

// The one progress line, drawn over itself: bar, percentage, text.  Without
// a terminal: one line per text.
void CTerminalSetupUI::DrawProgress(bool textChanged) {
    if (!m_Terminal) {
        if (textChanged) Write(os::SjisToUtf8(m_Text) + "\n");
        return;
    }
    // Integer division rounds down: 50 percent fills 15 of 30 cells, 99 fills 29, and only 100
    // fills the bar.
    const int filled = static_cast<int>(m_Percent) * kBarWidth / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarWidth - filled), '.');
    const std::string percent = std::to_string(m_Percent);
    // The carriage return and the erase sequence clear the old line, so a shorter text leaves no
    // remains. The padding relies on SetProgressPos capping at 100: a fourth digit would wrap the
    // unsigned subtraction.
    Write("\r\033[K[" + bar + "] " + std::string(3 - percent.size(), ' ') + percent + "% " + os::SjisToUtf8(m_Text));
    m_LineOpen = true;
}

// There are no window events to handle; the short sleep keeps a polling caller from spinning.
void CTerminalSetupUI::Pump() { os::Sleep(10); }

}  // namespace TovoGameSDK4th::Installer
