/*
 * Shows the setup's boxes and progress dialog through SDL. The dialog is painted in memory by
 * PaintSetupDialog from the text and percentage kept in the object, and Present copies that
 * picture through a texture to a borderless window. Setters only store a value and repaint when it
 * changed and the window is visible. Create has to succeed before an object exists, CreateProgress
 * makes the hidden window, and Pump must be called regularly so that lost pictures are redrawn.
 */
#include "installer/SdlSetupUI.h"

#include <SDL.h>

#include <unistd.h>

#include <cstdlib>

#include "engine/base/DebugLog.h"
#include "installer/ScriptedSetupUI.h"
#include "installer/TerminalSetupUI.h"
#include "platform/gdi/Gdi.h"
#include "platform/os/Clock.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Installer {
namespace {

using Layout = SetupDialogLayout;
using Box = SetupDialogLayout::Box;

// A view of the picture limited to one box: drawing clips at its edges.
struct Canvas {
    std::vector<uint32_t>& pixels;

    // Points at the box's top left pixel in the full picture, so rows below it are still
    // Layout::kWidth pixels apart.
    uint32_t* At(const Box& box) { return pixels.data() + box.y * Layout::kWidth + box.x; }

    // Writes without a bounds check: the box must lie wholly inside the picture.
    void Fill(const Box& box, uint32_t color) {
        for (int y = box.y; y < box.y + box.h; ++y) {
            for (int x = box.x; x < box.x + box.w; ++x) pixels[static_cast<size_t>(y * Layout::kWidth + x)] = color;
        }
    }

    // The four one-pixel lines lie inside the box, so a frame drawn after a fill covers the fill's
    // outermost pixels.
    void Frame(const Box& box, uint32_t color) {
        Fill({box.x, box.y, box.w, 1}, color);
        Fill({box.x, box.y + box.h - 1, box.w, 1}, color);
        Fill({box.x, box.y, 1, box.h}, color);
        Fill({box.x + box.w - 1, box.y, 1, box.h}, color);
    }

    // Text at (dx, dy) inside the box, clipped to it.
    void Text(const Box& box, int dx, int dy, const std::string& sjis, const gdi::TextStyle& style) {
        // The row pitch is that of the whole picture in bytes, four for each pixel, not that of
        // the box.
        gdi::DrawText(At(box), box.w, box.h, Layout::kWidth * 4, dx, dy, sjis, style);
    }
};

// The dialog font: the proportional Gothic face at 10 points.
gdi::TextStyle DialogFont(COLORREF color) {
    gdi::TextStyle style;
    style.sjisFace = SJIS("ＭＳ Ｐゴシック");
    // A negative height asks for the character height in pixels: 10 points at 96 dpi are 10 * 96 /
    // 72 = 13.3, cut to 13.
    style.height = -13;
    style.color = color;
    return style;
}

void PaintCaption(Canvas& canvas) {
    canvas.Fill(Layout::kCaption, Layout::kCaptionFace);
    const gdi::TextStyle style = DialogFont(RGB(255, 255, 255));
    canvas.Text(Layout::kCaption, 8, (Layout::kCaption.h - 13) / 2, SJIS("インストール中"), style);
}

void PaintBar(Canvas& canvas, uint32_t percent) {
    const Box& bar = Layout::kBar;
    canvas.Fill(bar, 0xFFE6E6E6);
    canvas.Frame(bar, 0xFFBCBCBC);
    // The frame takes one pixel on each side. In a bar 202 wide, for example, 200 remain and 37
    // percent fills 74 of them; 100 percent ends exactly at the frame.
    const int inner = bar.w - 2;
    const int filled = inner * static_cast<int>(percent) / 100;
    if (filled > 0) canvas.Fill({bar.x + 1, bar.y + 1, filled, bar.h - 2}, Layout::kBarFill);
}

// The Cancel button, disabled: grey frame and grey label, centred.
void PaintButton(Canvas& canvas) {
    const Box& button = Layout::kButton;
    canvas.Fill(button, 0xFFCCCCCC);
    canvas.Frame(button, 0xFFBFBFBF);
    const gdi::TextStyle style = DialogFont(RGB(0x83, 0x83, 0x83));
    const std::string label = SJIS("キャンセル");
    const SIZE size = gdi::MeasureText(label, style);
    canvas.Text(button, (button.w - size.cx) / 2, (button.h - size.cy) / 2, label, style);
}

// Each box type's buttons; SDL lists them left to right.
struct BoxButtons {
    UINT type;
    SDL_MessageBoxButtonData buttons[2];
    int count;
};

constexpr Uint32 kEnter = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
constexpr Uint32 kEscape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;

// The button ids are the ID values MessageBox returns, so SDL's answer needs no translation. The
// labels are plain literals because SDL takes UTF-8, unlike the Shift-JIS texts drawn in the
// dialog. The MB_OK row must stay first, as ButtonsOf falls back to it.
const BoxButtons kBoxButtons[] = {
    {MB_OK, {{kEnter | kEscape, IDOK, "OK"}, {}}, 1},
    {MB_OKCANCEL, {{kEnter, IDOK, "OK"}, {kEscape, IDCANCEL, "キャンセル"}}, 2},
    {MB_YESNO, {{kEnter, IDYES, "はい"}, {kEscape, IDNO, "いいえ"}}, 2},
    {MB_RETRYCANCEL, {{kEnter, IDRETRY, "再試行"}, {kEscape, IDCANCEL, "キャンセル"}}, 2},
};

const BoxButtons& ButtonsOf(UINT type) {
    for (const BoxButtons& buttons : kBoxButtons) {
        // The mask removes the icon bits, so MB_OK | MB_ICONERROR finds the MB_OK row.
        if (buttons.type == (type & MB_TYPEMASK)) return buttons;
    }
    return kBoxButtons[0];
}

Uint32 IconFlag(UINT type) {
    if (type & MB_ICONERROR) return SDL_MESSAGEBOX_ERROR;
    if (type & MB_ICONINFORMATION) return SDL_MESSAGEBOX_INFORMATION;
    return 0;
}

// The caption bar moves the window; nothing else reacts to the mouse.
SDL_HitTestResult DialogHitTest(SDL_Window*, const SDL_Point* point, void*) {
    const Box& caption = Layout::kCaption;
    // Only the height is compared, so the caption drags over the full window width.
    return point->y >= caption.y && point->y < caption.y + caption.h ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

bool DisplayNamed() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x && *x) || (wayland && *wayland);
}

}  // namespace

std::vector<uint32_t> PaintSetupDialog(const std::string& sjisText, uint32_t percent) {
    std::vector<uint32_t> pixels(static_cast<size_t>(Layout::kWidth * Layout::kHeight), Layout::kFace);
    Canvas canvas{pixels};
    PaintCaption(canvas);
    canvas.Text(Layout::kText, 0, 0, sjisText, DialogFont(RGB(0, 0, 0)));
    // PaintBar does not limit its value; above 100 the fill would run past the bar.
    PaintBar(canvas, percent > 100 ? 100 : percent);
    PaintButton(canvas);
    return pixels;
}

std::unique_ptr<CSdlSetupUI> CSdlSetupUI::Create() {
    if (!DisplayNamed()) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Base::DebugLog("GloamSetup: no display (%s)\n", SDL_GetError());
        return nullptr;
    }
    // The object takes over the video subsystem started above and its destructor shuts it down.
    // The failure returns leave nothing to undo.
    return std::unique_ptr<CSdlSetupUI>(new CSdlSetupUI());
}

CSdlSetupUI::~CSdlSetupUI() {
    // The window must go before the video subsystem that it belongs to.
    DestroyProgress();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int CSdlSetupUI::MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    const std::string utf8Text = os::SjisToUtf8(text);
    const std::string utf8Caption = os::SjisToUtf8(caption);
    const BoxButtons& buttons = ButtonsOf(type);
    SDL_MessageBoxData box{};
    box.flags = IconFlag(type);
    // The handle only tells whether the box has an owner; the parent is this object's own window.
    box.window = owner ? m_Window : nullptr;
    box.title = utf8Caption.c_str();
    box.message = utf8Text.c_str();
    box.numbuttons = buttons.count;
    box.buttons = buttons.buttons;
    // SDL leaves -1 here when a box is closed without a button, which the last line turns into the
    // safe answer.
    int answer = -1;
    if (SDL_ShowMessageBox(&box, &answer) != 0) {
        // No box on this desktop (SDL may need a helper program): ask on the
        // terminal instead of taking an answer the user never gave.
        Base::DebugLog("GloamSetup: message box failed (%s)\n", SDL_GetError());
        answer = CTerminalSetupUI(STDIN_FILENO, STDOUT_FILENO).MessageBox(owner, text, caption, type);
    }
    // The box may have covered the dialog, so its picture is drawn again.
    if (m_Visible) Present();
    return answer > 0 ? answer : SafeAnswer(type);
}

HWND CSdlSetupUI::CreateProgress() {
    DestroyProgress();
    m_Text.clear();
    m_Percent = 0;
    const std::string title = os::SjisToUtf8(SJIS("インストール中"));
    m_Window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Layout::kWidth,
                                Layout::kHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    // Each part is made only if the one before it exists, so the single test of m_Texture below
    // covers a failure of any of the three.
    if (m_Window) m_Renderer = SDL_CreateRenderer(m_Window, -1, SDL_RENDERER_SOFTWARE);
    if (m_Renderer) {
        // ARGB8888 matches the painted pixels, which are 32-bit values such as 0xFFE6E6E6 with
        // alpha in the top byte.
        m_Texture = SDL_CreateTexture(m_Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      Layout::kWidth, Layout::kHeight);
    }
    if (!m_Texture) {
        Base::DebugLog("GloamSetup: cannot create the progress dialog (%s)\n", SDL_GetError());
        // Releases whatever parts were made. The window is then null, so the later dialog calls do
        // nothing and the setup can run on without a dialog.
        DestroyProgress();
        return nullptr;
    }
    SDL_SetWindowHitTest(m_Window, DialogHitTest, nullptr);
    return reinterpret_cast<HWND>(m_Window);
}

void CSdlSetupUI::ShowProgress() {
    if (!m_Window) return;
    m_Visible = true;
    SDL_ShowWindow(m_Window);
    Present();
}

void CSdlSetupUI::SetProgressText(const std::string& text) {
    if (!m_Window || text == m_Text) return;
    m_Text = text;
    if (m_Visible) Present();
}

void CSdlSetupUI::SetProgressPos(uint32_t percent) {
    if (!m_Window) return;
    // Limited before the comparison, so 120 after 100 causes no repaint.
    percent = percent > 100 ? 100 : percent;
    if (percent == m_Percent) return;
    m_Percent = percent;
    if (m_Visible) Present();
}

void CSdlSetupUI::DestroyProgress() {
    // The texture goes before its renderer, which would otherwise free it first, and the renderer
    // before its window. The null checks and resets allow repeated calls, as from CreateProgress
    // and the destructor.
    if (m_Texture) SDL_DestroyTexture(m_Texture);
    if (m_Renderer) SDL_DestroyRenderer(m_Renderer);
    if (m_Window) SDL_DestroyWindow(m_Window);
    m_Texture = nullptr;
    m_Renderer = nullptr;
    m_Window = nullptr;
    m_Visible = false;
}

// Needs the renderer and texture; callers make sure through m_Visible or m_Window, which stay set
// only after a complete CreateProgress.
void CSdlSetupUI::Present() {
    const std::vector<uint32_t> pixels = PaintSetupDialog(m_Text, m_Percent);
    SDL_UpdateTexture(m_Texture, nullptr, pixels.data(), Layout::kWidth * 4);
    SDL_RenderClear(m_Renderer);
    SDL_RenderCopy(m_Renderer, m_Texture, nullptr, nullptr);
    SDL_RenderPresent(m_Renderer);
}

// Close requests (the window's, the session's, Ctrl+C) are ignored: the copy
// goes on.  Only a picture the display lost is drawn again.
void CSdlSetupUI::Pump() {
    bool redraw = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type != SDL_WINDOWEVENT) continue;
        const Uint8 what = event.window.event;
        // Collected over the whole queue, so several events lead to one repaint.
        redraw |= what == SDL_WINDOWEVENT_EXPOSED || what == SDL_WINDOWEVENT_SHOWN || what == SDL_WINDOWEVENT_RESTORED;
    }
    if (redraw && m_Visible) Present();
    // Paces the caller's loop, which would otherwise spin while the copy runs.
    os::Sleep(10);
}

}  // namespace TovoGameSDK4th::Installer
