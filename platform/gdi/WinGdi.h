// The GDI calls of the engine: fonts and Shift-JIS text, memory device
// contexts, DIB sections, stock brushes and the screen's device capabilities.
// Only what the engine uses is declared.  Names and numeric values follow the
// system the engine was designed for; the behaviour is our own, on FreeType
// and fontconfig (see Gdi.h for the parts that have no Win32 counterpart).
//
// Handles are checked: a call with a handle this layer did not hand out (or
// has deleted) fails and does nothing.  Every call may come from any thread.
#pragma once

#include "platform/os/WinTypes.h"

struct HBRUSH__;
using HBRUSH = HBRUSH__*;
// Any GDI object: fonts, bitmaps and brushes convert to it implicitly.
using HGDIOBJ = void*;
using COLORREF = DWORD;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// ---- fonts ------------------------------------------------------------------
constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_REGULAR = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr int FW_HEAVY = 900;

constexpr DWORD ANSI_CHARSET = 0;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD SHIFTJIS_CHARSET = 128;

constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;

constexpr DWORD DEFAULT_QUALITY = 0;
constexpr DWORD DRAFT_QUALITY = 1;
constexpr DWORD PROOF_QUALITY = 2;
constexpr DWORD NONANTIALIASED_QUALITY = 3;
constexpr DWORD ANTIALIASED_QUALITY = 4;

constexpr DWORD DEFAULT_PITCH = 0;
constexpr DWORD FIXED_PITCH = 1;
constexpr DWORD VARIABLE_PITCH = 2;
constexpr DWORD FF_DONTCARE = 0x00;
constexpr DWORD FF_ROMAN = 0x10;
constexpr DWORD FF_SWISS = 0x20;
constexpr DWORD FF_MODERN = 0x30;

constexpr int LF_FACESIZE = 32;

// Text metrics (tmPitchAndFamily bit 0 set means a *variable* pitch, as on
// Win32).
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

// height > 0: the cell height (ascent + descent); height < 0: the character
// height (the em); 0: a default height.  width 0: the face's own width;
// otherwise the average (single-byte) character width.  weight 600 and more
// is bold (synthesised when the face has no bold); italic is a synthesised
// oblique.  escapement, orientation and the precision arguments are accepted
// and ignored.  A face that is not installed is logged once and replaced.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight,
                  DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                  DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR faceName);

// Text in Shift-JIS.  (x, y) is the top-left corner of the first character
// cell.  The text goes into the bitmap selected into the device context.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

// ---- device contexts and objects -------------------------------------------
// A memory device context; its first bitmap is a 1x1 monochrome stock bitmap.
// The reference context is ignored: every context is compatible with the
// screen.
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);
// Selects a font, bitmap or brush and returns the one it replaces (null on
// failure).  A bitmap can be selected into one context at a time.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// An object still selected into a context stays usable there until it is
// replaced; its handle is gone at once.  Stock objects are never deleted.
BOOL DeleteObject(HGDIOBJ object);
BOOL GdiFlush();

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;
HGDIOBJ GetStockObject(int object);
HBRUSH CreateSolidBrush(COLORREF color);

constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
// Fills a rectangle of the selected bitmap with the selected brush (PATCOPY),
// black or white.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

// ---- device capabilities ----------------------------------------------------
constexpr int TECHNOLOGY = 2;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int VREFRESH = 116;
constexpr int DT_RASDISPLAY = 1;
// Screen facts (the display mode of gdi::SetScreenMode) for every context.
int GetDeviceCaps(HDC dc, int index);

// ---- desktop settings -------------------------------------------------------
constexpr UINT SPI_GETFONTSMOOTHING = 0x004A;
constexpr UINT SPI_SETFONTSMOOTHING = 0x004B;
// Only the font-smoothing pair is known.  SPI_GETFONTSMOOTHING writes TRUE
// (a BOOL) to `value`: this layer always smooths glyphs unless a font asks
// for NONANTIALIASED_QUALITY.  SPI_SETFONTSMOOTHING is accepted and changes
// nothing: the desktop's own setting is never touched.  Any other action, or
// a null `value` for the query, fails.
BOOL SystemParametersInfoA(UINT action, UINT param, void* value, UINT winIni);

// ---- bitmaps ----------------------------------------------------------------
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// With BI_BITFIELDS the three colour masks (red, green, blue) follow the
// header where bmiColors begins; the caller's block must hold them.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

// 16, 24 or 32 bits a pixel; BI_RGB (16 bits: X1R5G5B5, 24: B,G,R bytes,
// 32: X8R8G8B8) or BI_BITFIELDS (16 or 32 bits).  Rows are padded to 4 bytes;
// a positive height is bottom-up (the memory starts with the bottom row), a
// negative one top-down.  The pixels start cleared to zero.  The reference
// context, section and offset are ignored.
HBITMAP CreateDIBSection(HDC reference, const BITMAPINFO* info, UINT usage, void** bits,
                         HANDLE section, DWORD offset);
// BITMAP of a bitmap (bmHeight is positive); the bytes written, 0 on failure.
int GetObjectA(HGDIOBJ object, int size, LPVOID out);

// Copies DIB rows (16, 24 or 32 bits, as for CreateDIBSection) into the
// bitmap selected into the context, converting the pixel format and clipping
// at the bitmap's edges.  (xSrc, ySrc) is the lower-left corner of the source
// rectangle for a bottom-up DIB (the upper-left one for a top-down DIB);
// `bits` holds the scan lines startScan .. startScan + lines - 1.  Returns the
// number of rows copied.
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc,
                      int ySrc, UINT startScan, UINT lines, const void* bits,
                      const BITMAPINFO* info, UINT usage);
