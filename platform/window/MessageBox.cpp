// Message boxes: shown by SDL, or answered by a policy (headless runs, tests).
#include <cstdio>

#include "platform/os/ShiftJis.h"
#include "platform/window/WindowSystem.h"

using namespace window::detail;

namespace window {
namespace {

// Unattended answers: the first button, except that a retry is never chosen
// (an unattended retry could repeat for ever).
int UnattendedAnswer(UINT type) {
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

void SetMessageBoxPolicy(MessageBoxPolicy policy) {
    // Only kept: setting it does not start the window system.
    System& s = Sys();
    std::lock_guard lock(s.mu);
    s.messageBoxPolicy = std::move(policy);
}

}  // namespace window

int window::TryMessageBox(const MessageBoxRequest& request) {
    System& s = Started();
    MessageBoxPolicy policy;
    IBackend* backend;
    {
        std::lock_guard lock(s.mu);
        policy = s.messageBoxPolicy;
        backend = s.backend.get();
    }
    if (policy) return policy(request);
    return backend ? backend->ShowMessageBox(request) : 0;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const window::MessageBoxRequest request{owner, text ? text : "", caption ? caption : "", type};
    if (const int answer = window::TryMessageBox(request)) return answer;
    const int answer = window::UnattendedAnswer(type);
    std::fprintf(stderr, "[message box] %s: %s (answered %d)\n",
                 os::SjisToUtf8(request.caption).c_str(), os::SjisToUtf8(request.text).c_str(),
                 answer);
    return answer;
}
