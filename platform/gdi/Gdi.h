// What the text layer offers beyond the GDI calls of WinGdi.h (namespace
// gdi): the screen's display mode as the window layer reports it, the font
// lookup behind CreateFontA, and text drawing into plain pixel buffers for
// the window layer's own boxes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/WinGdi.h"

namespace gdi {

// ---- the screen ---------------------------------------------------------------
// The window layer reports each display-mode change here; GetDeviceCaps
// answers from it.  Until then: 1920x1080, 32 bits, 60 Hz.
struct ScreenMode {
    uint32_t width = 1920;
    uint32_t height = 1080;
    uint32_t bitsPerPixel = 32;
    uint32_t refreshHz = 60;
};
void SetScreenMode(const ScreenMode& mode);
ScreenMode GetScreenMode();

// ---- bitmaps over other memory ------------------------------------------------
// A bitmap over pixels the caller owns (rows top first, `pitch` bytes apart,
// 16, 24 or 32 bits; `masks` red, green, blue as for BI_BITFIELDS, or null for
// the BI_RGB layout), so that GDI can draw into another layer's surface (the
// device context of a DirectDraw surface).  The memory must outlive the
// bitmap.  Null for a bad description.
HBITMAP CreateBitmapOverPixels(void* pixels, int width, int height, int pitch, int bitCount,
                               const uint32_t* masks = nullptr);

// ---- faces ------------------------------------------------------------------
// The font file CreateFontA uses for a face name (Shift-JIS, as the engine
// passes it).  The four Japanese system faces (Gothic and Mincho, fixed and
// proportional, by their Japanese or Latin names) map to the IPA fonts;
// other names are asked of fontconfig.  A face that is not installed falls
// back to a face that covers Japanese (fontconfig's language sets), of the
// same pitch where there is one, then to the face that covers the most
// languages (written once to standard error).
struct FaceInfo {
    std::string file;    // empty: no font at all (text then draws nothing)
    std::string family;  // the family of that file
    bool fixedPitch = false;
    bool boldFace = false;  // the file is a bold face (no synthetic bold needed)
    bool fallback = false;  // the requested face was not found
};
FaceInfo LookUpFace(std::string_view sjisFaceName, bool bold = false);
// Whether any installed scalable face covers Japanese (without one, the
// game's text draws as empty boxes).
bool HasJapaneseFace();

// ---- text into pixel buffers --------------------------------------------------
// A font for DrawText/MeasureText below, as CreateFontA takes it.
struct TextStyle {
    std::string sjisFace;  // empty: the proportional Gothic face
    int height = 12;
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    COLORREF color = RGB(0, 0, 0);
};

// Draws Shift-JIS text with (x, y) the top-left corner of its first cell into
// 32-bit 0xAARRGGBB pixels (rows top first, pitch in bytes): each pixel moves
// toward the text colour by the glyph coverage and its alpha toward 255.
// Clipped at the buffer's edges.  Returns the advance (the text's width).
int DrawText(uint32_t* pixels, int width, int height, int pitch, int x, int y,
             std::string_view sjisText, const TextStyle& style);
// The same for UTF-8 text.
int DrawTextUtf8(uint32_t* pixels, int width, int height, int pitch, int x, int y,
                 std::string_view utf8Text, const TextStyle& style);
// The size of a line as GetTextExtentPoint32A measures it.
SIZE MeasureText(std::string_view sjisText, const TextStyle& style);

// A list box's picture: Shift-JIS lines on white, black text, the selected
// line white on blue, one line every style.height + 2 pixels from the top,
// scrolled so that the selection is in view.  0x00RRGGBB pixels, rows top
// first, width x height (empty when either is not positive).
std::vector<uint32_t> PaintList(const std::vector<std::string>& sjisLines, int selection,
                                int width, int height, const TextStyle& style = {});

}  // namespace gdi
