#include "installer/WindowSetupUI.h"

#include <unistd.h>

#include "engine/base/DebugLog.h"
#include "installer/ScriptedSetupUI.h"
#include "installer/SetupTexts.h"
#include "installer/TerminalSetupUI.h"
#include "platform/gdi/Gdi.h"
#include "platform/os/Clock.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/Window.h"

namespace TovoGameSDK4th::Installer {
namespace {

using Layout = SetupDialogLayout;
using Box = SetupDialogLayout::Box;

// A view of the picture limited to one box: drawing clips at its edges.
struct Canvas {
    std::vector<uint32_t>& pixels;

    uint32_t* At(const Box& box) { return pixels.data() + box.y * Layout::kWidth + box.x; }

    void Fill(const Box& box, uint32_t color) {
        for (int y = box.y; y < box.y + box.h; ++y) {
            for (int x = box.x; x < box.x + box.w; ++x) pixels[static_cast<size_t>(y * Layout::kWidth + x)] = color;
        }
    }

    void Frame(const Box& box, uint32_t color) {
        Fill({box.x, box.y, box.w, 1}, color);
        Fill({box.x, box.y + box.h - 1, box.w, 1}, color);
        Fill({box.x, box.y, 1, box.h}, color);
        Fill({box.x + box.w - 1, box.y, 1, box.h}, color);
    }

    // Text at (dx, dy) inside the box, clipped to it.
    void Text(const Box& box, int dx, int dy, const std::string& sjis, const gdi::TextStyle& style) {
        gdi::DrawText(At(box), box.w, box.h, Layout::kWidth * 4, dx, dy, sjis, style);
    }
};

}  // namespace

// The dialog font: the proportional Gothic face at 10 points.
gdi::TextStyle SetupDialogFont(COLORREF color) {
    gdi::TextStyle style;
    style.sjisFace = SJIS("ＭＳ Ｐゴシック");
    style.height = -13;
    style.color = color;
    return style;
}

namespace {

void PaintBar(Canvas& canvas, uint32_t percent) {
    const Box& bar = Layout::kBar;
    canvas.Fill(bar, 0xFFE6E6E6);
    canvas.Frame(bar, 0xFFBCBCBC);
    const int inner = bar.w - 2;
    const int filled = inner * static_cast<int>(percent) / 100;
    if (filled > 0) canvas.Fill({bar.x + 1, bar.y + 1, filled, bar.h - 2}, Layout::kBarFill);
}

// The Cancel button, disabled: grey frame (its grey label is a text of the dialog).
void PaintButton(Canvas& canvas) {
    const Box& button = Layout::kButton;
    canvas.Fill(button, 0xFFCCCCCC);
    canvas.Frame(button, 0xFFBFBFBF);
}

constexpr char kDialogClass[] = "GloamSetupProgress";

// Close requests (the window's, the session's) are ignored: the copy goes
// on.  Everything else is the default's.
LRESULT DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) return 0;
    if (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE) return 0;
    return DefWindowProcA(window, message, wparam, lparam);
}

bool RegisterDialogClass() {
    WNDCLASSEXA existing{};
    if (GetClassInfoExA(nullptr, kDialogClass, &existing)) return true;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DialogProc;
    wc.lpszClassName = kDialogClass;
    return RegisterClassExA(&wc) != 0;
}

}  // namespace

std::vector<SetupDialogText> SetupDialogTexts(const std::string& sjisText) {
    // The caption 8 pixels in, centred in its bar; the line at its box's
    // corner; the grey label centred on the button.
    const gdi::TextStyle caption = SetupDialogFont(RGB(255, 255, 255));
    const gdi::TextStyle label = SetupDialogFont(RGB(0x83, 0x83, 0x83));
    const std::string cancel = CancelLabel();
    const SIZE size = gdi::MeasureText(cancel, label);
    const Box& button = Layout::kButton;
    return {{ProgressCaption(), Layout::kCaption, 8, (Layout::kCaption.h - 13) / 2, caption},
            {sjisText, Layout::kText, 0, 0, SetupDialogFont(RGB(0, 0, 0))},
            {cancel, button, (button.w - size.cx) / 2, (button.h - size.cy) / 2, label}};
}

std::vector<uint32_t> PaintSetupDialog(const std::string& sjisText, uint32_t percent) {
    std::vector<uint32_t> pixels(static_cast<size_t>(Layout::kWidth * Layout::kHeight), Layout::kFace);
    Canvas canvas{pixels};
    canvas.Fill(Layout::kCaption, Layout::kCaptionFace);
    PaintBar(canvas, percent > 100 ? 100 : percent);
    PaintButton(canvas);
    for (const SetupDialogText& text : SetupDialogTexts(sjisText)) canvas.Text(text.box, text.x, text.y, text.sjis, text.style);
    return pixels;
}

std::unique_ptr<CWindowSetupUI> CWindowSetupUI::Create() {
    if (!window::Startup() || window::IsHeadless()) return nullptr;
    return std::make_unique<CWindowSetupUI>();
}

CWindowSetupUI::~CWindowSetupUI() { DestroyProgress(); }

int CWindowSetupUI::MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    const int answer = window::TryMessageBox({owner ? m_Window : nullptr, text, caption, type});
    if (answer > 0) return answer;
    // No box on this desktop (SDL may need a helper program): ask on the
    // terminal instead of taking an answer the user never gave.
    Base::DebugLog("GloamSetup: message box failed\n");
    const int asked = CTerminalSetupUI(STDIN_FILENO, STDOUT_FILENO).MessageBox(owner, text, caption, type);
    return asked > 0 ? asked : SafeAnswer(type);
}

HWND CWindowSetupUI::CreateProgress() {
    DestroyProgress();
    m_Text.clear();
    m_Percent = 0;
    if (!RegisterDialogClass()) return nullptr;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - Layout::kWidth) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - Layout::kHeight) / 2;
    m_Window = CreateWindowExA(0, kDialogClass, ProgressCaption().c_str(), WS_POPUP, x, y, Layout::kWidth,
                               Layout::kHeight, nullptr, nullptr, nullptr, nullptr);
    if (!m_Window) {
        Base::DebugLog("GloamSetup: cannot create the progress dialog\n");
        return nullptr;
    }
    const Box& caption = Layout::kCaption;
    window::SetDragArea(m_Window, RECT{caption.x, caption.y, caption.x + caption.w, caption.y + caption.h});
    return m_Window;
}

void CWindowSetupUI::ShowProgress() {
    if (!m_Window) return;
    m_Visible = true;
    ShowWindow(m_Window, SW_SHOW);
    Present();
}

void CWindowSetupUI::SetProgressText(const std::string& text) {
    if (!m_Window || text == m_Text) return;
    m_Text = text;
    if (m_Visible) Present();
}

void CWindowSetupUI::SetProgressPos(uint32_t percent) {
    if (!m_Window) return;
    percent = percent > 100 ? 100 : percent;
    if (percent == m_Percent) return;
    m_Percent = percent;
    if (m_Visible) Present();
}

void CWindowSetupUI::DestroyProgress() {
    if (m_Window) DestroyWindow(m_Window);
    m_Window = nullptr;
    m_Visible = false;
}

// The window layer keeps the picture and shows it again wherever the
// display lost it.
void CWindowSetupUI::Present() {
    const std::vector<uint32_t> pixels = PaintSetupDialog(m_Text, m_Percent);
    window::Present(m_Window, window::Frame{pixels.data(), Layout::kWidth, Layout::kHeight, Layout::kWidth * 4,
                                            window::FrameFormat::kX8R8G8B8});
}

void CWindowSetupUI::Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    os::Sleep(10);
}

}  // namespace TovoGameSDK4th::Installer
