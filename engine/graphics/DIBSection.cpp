/*
 * Gives an in-memory surface a bitmap that both GDI and the program can write to, using
 * CreateDIBSection. Create works out the layout, keeps the pixel pointer GDI returns in m_Bits and
 * hands the result to the base class. GDI then draws through the context from GetDC, while direct
 * pixel access goes between Lock and Unlock. GDI may batch drawing calls, so GdiFlush is called
 * wherever access passes from one side to the other.
 */
#include "engine/graphics/DIBSection.h"

#include "platform/window/WinUser.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

namespace {

// The header and the three colour masks that follow it.
struct SectionInfo {
    BITMAPINFOHEADER header;
    uint32_t masks[3];
};

// Red, green and blue masks of a 16 or 32-bit layout.
void MasksOf(int format, uint32_t (&m)[3]) {
    struct Row {
        int format;
        uint32_t r, g, b;
    };
    static constexpr Row rows[] = {
        {PixelFormat::A8R8G8B8, 0xFF0000, 0xFF00, 0xFF}, {PixelFormat::X8R8G8B8, 0xFF0000, 0xFF00, 0xFF},
        {PixelFormat::R5G6B5, 0xF800, 0x7E0, 0x1F},      {PixelFormat::X1R5G5B5, 0x7C00, 0x3E0, 0x1F},
        {PixelFormat::A1R5G5B5, 0x7C00, 0x3E0, 0x1F},    {PixelFormat::A4R4G4B4, 0xF00, 0xF0, 0xF},
        {PixelFormat::X4R4G4B4, 0xF00, 0xF0, 0xF},       {PixelFormat::A8R3G3B2, 0xE0, 0x1C, 0x3},
    };
    // A format with no row, such as a 24-bit one, keeps zero masks; Create pairs 24-bit with
    // BI_RGB, which reads none.
    m[0] = m[1] = m[2] = 0;
    for (const Row& row : rows) {
        if (row.format == format) m[0] = row.r, m[1] = row.g, m[2] = row.b;
    }
}

}  // namespace

CDIBSection::~CDIBSection() { CDIBSection::Release(); }

void CDIBSection::Release() {
    // The context goes first, since GDI does not delete a bitmap that is still selected into one.
    CDIBSection::ReleaseDC();
    if (m_Bitmap) DeleteObject(m_Bitmap);
    m_Bitmap = nullptr;
    m_Locked = false;
    m_Bits = nullptr;  // the section's memory went with the bitmap
    CDIB::Release();
}

bool CDIBSection::Create(int width, int height, bool withAlpha, bool colorKey, int format, bool) {
    Release();
    // The format is passed by address, so the lines below use whatever value this call leaves in
    // it.
    const int pitch = _Prepare(width, height, &format);
    if (pitch == 0) return false;
    SectionInfo info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    // A negative height makes the section top-down: the first row in memory is the top one.
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(BytesPerPixel(format) * 8);
    // For example, X1R5G5B5 has 2 bytes per pixel, giving 16 bits, so it takes BI_BITFIELDS with
    // masks 0x7C00, 0x3E0 and 0x1F.
    info.header.biCompression = info.header.biBitCount == 24 ? BI_RGB : BI_BITFIELDS;
    info.header.biSizeImage = static_cast<DWORD>(pitch * height);
    MasksOf(format, info.masks);
    HDC screen = ::GetDC(nullptr);
    void* bits = nullptr;
    m_Bitmap = CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (screen) ::ReleaseDC(nullptr, screen);
    m_Bits = static_cast<uint8_t*>(bits);
    if (!m_Bitmap || !m_Bits || !_Finish(width, height, withAlpha, colorKey, format, pitch)) {
        Release();
        return false;
    }
    return true;
}

HDC CDIBSection::GetDC() {
    if (!IsCreated()) return nullptr;
    ReleaseDC();
    GdiFlush();
    m_DC = CreateCompatibleDC(nullptr);
    if (m_DC) m_Saved = SelectObject(m_DC, m_Bitmap);
    return m_DC;
}

void CDIBSection::ReleaseDC() {
    if (!m_DC) return;
    // The context gets its original object back before deletion, which leaves m_Bitmap free to be
    // selected again or deleted.
    SelectObject(m_DC, m_Saved);
    DeleteDC(m_DC);
    GdiFlush();
    m_DC = nullptr;
    m_Saved = nullptr;
}

bool CDIBSection::Lock() {
    if (!m_Locked) GdiFlush();
    m_Locked = true;
    return true;
}

void CDIBSection::Unlock() {
    if (m_Locked) GdiFlush();
    m_Locked = false;
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
