#include "installer/TerminalSetupUI.h"

#include <unistd.h>

#include <cerrno>

#include "installer/ScriptedSetupUI.h"
#include "platform/os/Clock.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Installer {
namespace {

struct Choice {
    char key;
    const char* label;  // UTF-8
    int answer;
};

struct Prompt {
    UINT type;
    Choice choices[2];
    int count;
};

// The buttons of each box type; the first is taken by an empty line.
constexpr Prompt kPrompts[] = {
    {MB_OK, {{'o', "OK", IDOK}, {}}, 1},
    {MB_OKCANCEL, {{'o', "OK", IDOK}, {'c', "キャンセル", IDCANCEL}}, 2},
    {MB_YESNO, {{'y', "はい", IDYES}, {'n', "いいえ", IDNO}}, 2},
    {MB_RETRYCANCEL, {{'r', "再試行", IDRETRY}, {'c', "キャンセル", IDCANCEL}}, 2},
};

const Prompt& PromptOf(UINT type) {
    for (const Prompt& prompt : kPrompts) {
        if (prompt.type == (type & MB_TYPEMASK)) return prompt;
    }
    return kPrompts[0];
}

std::string PromptLine(const Prompt& prompt) {
    std::string line;
    for (int i = 0; i < prompt.count; ++i) {
        line += std::string("[") + prompt.choices[i].key + "] " + prompt.choices[i].label + "  ";
    }
    return line + "> ";
}

// The answer a line stands for; 0 when it names no button.
int AnswerOf(const Prompt& prompt, const std::string& line) {
    if (line.empty()) return prompt.count == 1 ? prompt.choices[0].answer : 0;
    const char key = static_cast<char>(line[0] | 0x20);
    for (int i = 0; i < prompt.count; ++i) {
        if (prompt.choices[i].key == key) return prompt.choices[i].answer;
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
    const Prompt& prompt = PromptOf(type);
    int answer = 0;
    while (answer == 0) {
        Write(PromptLine(prompt));
        std::string line;
        if (!ReadLine(&line)) {
            Write("\n");
            answer = SafeAnswer(type);
            break;
        }
        answer = AnswerOf(prompt, line);
    }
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
    m_InterruptIgnored = sigaction(SIGINT, &ignore, &m_OldInterrupt) == 0;
    return nullptr;
}

void CTerminalSetupUI::ShowProgress() {
    if (!m_Exists) return;
    m_Visible = true;
    Write("\n[" + os::SjisToUtf8(SJIS("インストール中")) + "]\n");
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
    const int filled = static_cast<int>(m_Percent) * kBarWidth / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarWidth - filled), '.');
    const std::string percent = std::to_string(m_Percent);
    Write("\r\033[K[" + bar + "] " + std::string(3 - percent.size(), ' ') + percent + "% " + os::SjisToUtf8(m_Text));
    m_LineOpen = true;
}

void CTerminalSetupUI::Pump() { os::Sleep(10); }

}  // namespace TovoGameSDK4th::Installer
