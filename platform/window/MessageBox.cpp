// Message boxes: shown by SDL, or answered by a policy (headless runs, tests).
#include <cstdio>

#include "platform/gdi/Gdi.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/WindowSystem.h"

using namespace window::detail;

namespace window {
namespace {

// Unattended answers: the first button, except that a retry is never chosen
// (an unattended retry could repeat for ever).
int UnattendedAnswer(UINT type) {
    // The mask keeps only the button set, so icon bits do not matter: MB_YESNO | MB_ICONERROR
    // still answers IDYES.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return IDOK;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDCANCEL;
    default: return IDOK;
    }
}

}  // namespace

// Without a Japanese face the result is the English text alone, and `between` is left out with the
// Japanese. Otherwise all three are joined byte for byte, with nothing converted.
std::string BoxText(std::string_view sjisJapanese, std::string_view english, std::string_view between) {
    if (!gdi::HasJapaneseFace()) return std::string(english);
    std::string text(sjisJapanese);
    text += between;
    text += english;
    return text;
}

// The order carries meaning: the SDL backend gives the first button to Return and the last to
// Escape, and also takes the last one's answer when the box is closed without a button.
std::vector<BoxButton> BoxButtons(UINT type, bool japanese) {
    struct Choice {
        int answer;
        const char* japanese;
        const char* english;
    };
    // The labels are literals, so they outlast the local vector of choices.
    static constexpr Choice kOk{IDOK, "OK", "OK"}, kCancel{IDCANCEL, "キャンセル", "Cancel"},
        kYes{IDYES, "はい", "Yes"}, kNo{IDNO, "いいえ", "No"}, kRetry{IDRETRY, "再試行", "Retry"},
        kAbort{IDABORT, "中止", "Abort"}, kIgnore{IDIGNORE, "無視", "Ignore"};
    std::vector<Choice> choices;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: choices = {kOk, kCancel}; break;
    case MB_YESNO: choices = {kYes, kNo}; break;
    case MB_YESNOCANCEL: choices = {kYes, kNo, kCancel}; break;
    case MB_RETRYCANCEL: choices = {kRetry, kCancel}; break;
    case MB_ABORTRETRYIGNORE: choices = {kAbort, kRetry, kIgnore}; break;
    default: choices = {kOk}; break;
    }
    std::vector<BoxButton> buttons;
    for (const Choice& c : choices) buttons.push_back({c.answer, japanese ? c.japanese : c.english});
    return buttons;
}

void SetMessageBoxPolicy(MessageBoxPolicy policy) {
    // Only kept: setting it does not start the window system.
    System& s = Sys();
    // TryMessageBox copies the policy under this same mutex, so a box already being answered keeps
    // the policy it started with.
    std::lock_guard lock(s.mu);
    s.messageBoxPolicy = std::move(policy);
}

}  // namespace window

// Returns 0 when nobody gave an answer; MessageBoxA then falls back to the unattended one.
int window::TryMessageBox(const MessageBoxRequest& request) {
    System& s = Started();
    MessageBoxPolicy policy;
    IBackend* backend;
    {
        // Both are fetched under the lock but called after it is released. The mutex is not
        // recursive, so a policy that calls back into the window layer would otherwise lock up,
        // and a box waiting for its user would block every other thread.
        std::lock_guard lock(s.mu);
        policy = s.messageBoxPolicy;
        backend = s.backend.get();
    }
    // A policy replaces the backend altogether: its 0 is returned too, without a box being shown.
    if (policy) return policy(request);
    return backend ? backend->ShowMessageBox(request) : 0;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const window::MessageBoxRequest request{owner, text ? text : "", caption ? caption : "", type};
    // With no policy and no backend, an MB_YESNO box gets 0 here, then answers IDYES and logs
    // "answered 6".
    if (const int answer = window::TryMessageBox(request)) return answer;
    const int answer = window::UnattendedAnswer(type);
    std::fprintf(stderr, "[message box] %s: %s (answered %d)\n",
                 os::SjisToUtf8(request.caption).c_str(), os::SjisToUtf8(request.text).c_str(),
                 answer);
    return answer;
}
