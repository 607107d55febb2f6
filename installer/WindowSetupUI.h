// The setup UI in windows on a display, through the window layer like every
// other window: message boxes are the layer's, the progress dialog is a
// captionless window of its own drawing, moved by its drawn caption bar.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "installer/SetupUI.h"
#include "platform/gdi/Gdi.h"

namespace TovoGameSDK4th::Installer {

// The progress dialog's picture, in pixels: a caption bar (the window has no
// frame of the system's, so nothing offers a close box), the text line, the
// bar and the disabled Cancel button, laid out as the dialog template places
// them at the Japanese dialog font's base units.  The text line reaches down
// to just above the bar: the descenders of its Latin letters ink below the
// font's 13-pixel cell.
struct SetupDialogLayout {
    struct Box {
        int x, y, w, h;
    };
    static constexpr int kWidth = 553;
    static constexpr int kHeight = 122;
    static constexpr Box kCaption{0, 0, kWidth, 24};
    static constexpr Box kText{12, 24 + 11, 528, 17};
    static constexpr Box kBar{12, 24 + 29, 528, 23};
    static constexpr Box kButton{231, 24 + 63, 87, 23};
    static constexpr uint32_t kFace = 0xFFF0F0F0;
    static constexpr uint32_t kCaptionFace = 0xFF2B579A;
    static constexpr uint32_t kBarFill = 0xFF06B025;
};

// The dialog's font, in `color` (black by default).
gdi::TextStyle SetupDialogFont(COLORREF color = 0);

// A text of the dialog as it is drawn: the box that clips it, where its
// cell's top-left corner stands in the box, and its font.
struct SetupDialogText {
    std::string sjis;
    SetupDialogLayout::Box box;
    int x, y;
    gdi::TextStyle style;
};
// The dialog's texts with `sjisText` as its text line: the caption, the
// line and the Cancel label.
std::vector<SetupDialogText> SetupDialogTexts(const std::string& sjisText);

// Paints the dialog with the Shift-JIS text line and the bar at `percent`
// (clamped to 100): kWidth x kHeight pixels 0xAARRGGBB, rows top first.
std::vector<uint32_t> PaintSetupDialog(const std::string& sjisText, uint32_t percent);

class CWindowSetupUI : public ISetupUI {
public:
    // Null when there is no display (the window layer runs headless).
    static std::unique_ptr<CWindowSetupUI> Create();
    // On whatever the window layer runs (tests use it headless).
    CWindowSetupUI() = default;
    ~CWindowSetupUI() override;

    int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override;
    HWND CreateProgress() override;
    void ShowProgress() override;
    void SetProgressText(const std::string& text) override;
    void SetProgressPos(uint32_t percent) override;
    void DestroyProgress() override;
    void Pump() override;

private:
    void Present();

    HWND m_Window = nullptr;
    bool m_Visible = false;
    std::string m_Text;
    uint32_t m_Percent = 0;
};

}  // namespace TovoGameSDK4th::Installer
