/*
 * Creates, loads and restores surfaces held in plain memory. Create releases the old contents, has
 * _Prepare validate the request and work out the pitch, allocates the pixels and lets _Finish
 * record the rest. Load builds on Create, converts the image's colours and then copies its alpha
 * plane. Restore runs Load again for a surface that came from a file, and Create for the others. A
 * failure in Create or Load leaves the surface empty.
 */
#include "engine/graphics/DIB.h"

#include "engine/base/AllocatorManager.h"
#include "engine/base/DebugLog.h"
#include "engine/base/File.h"
#include "engine/graphics/ImageFile.h"
#include "engine/pixel/ImageConvert.h"
#include "platform/window/WinUser.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

namespace {

uint8_t* AllocCleared(size_t bytes) { return static_cast<uint8_t*>(Allocator::AllocMemoryCleared(bytes)); }

}  // namespace

int ResolveDesktopFormat() {
    HDC screen = ::GetDC(nullptr);
    const int depth = screen ? GetDeviceCaps(screen, BITSPIXEL) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    switch (depth) {
    case 15:
    case 16: return PixelFormat::R5G6B5;
    case 24: return PixelFormat::R8G8B8;
    case 32: return PixelFormat::X8R8G8B8;
    // Other depths, or no screen DC, stay unresolved; BytesPerPixel then gives 0 and _Prepare
    // refuses the request.
    default: return kDesktopFormat;
    }
}

int CDIB::BytesPerPixel(int format) {
    switch (format) {
    case PixelFormat::R8G8B8: return 3;
    case PixelFormat::A8R8G8B8:
    case PixelFormat::X8R8G8B8: return 4;
    case PixelFormat::R5G6B5:
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A1R5G5B5:
    case PixelFormat::A4R4G4B4:
    case PixelFormat::A8R3G3B2:
    case PixelFormat::X4R4G4B4: return 2;
    case PixelFormat::R3G3B2:
    case PixelFormat::A8: return 1;
    default: return 0;
    }
}

CDIB::~CDIB() { CDIB::Release(); }

void CDIB::_ClearFields() {
    m_Bits = nullptr, m_AlphaBits = nullptr;
    m_Width = m_Height = m_Format = m_Pitch = m_AlphaPitch = 0;
    m_DesktopFormat = m_ColorKeyFlag = m_AlphaFlag = false;
    m_FileName.clear();
}

void CDIB::Release() {
    _Unregister();
    Allocator::FreeMemory(m_Bits);
    Allocator::FreeMemory(m_AlphaBits);
    _ClearFields();
}

int CDIB::_Prepare(int width, int height, int* format) {
    // Remembers that the format followed the desktop, so Restore can resolve it anew. Callers run
    // Release before this, since _ClearFields would reset the flag.
    m_DesktopFormat = *format == kDesktopFormat;
    if (m_DesktopFormat) *format = ResolveDesktopFormat();
    const int bytes = BytesPerPixel(*format);
    if (bytes == 0) {
        DebugLog("CDIB::Create() pixel format %d has no pixel size", *format);
        return 0;
    }
    // At the limit, 16384 * 4 * 16384 is 1073741824 bytes, which still fits a signed 32-bit int.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        DebugLog("CDIB::Create() size %dx%d out of range", width, height);
        return 0;
    }
    // Rounds the row up to a multiple of 4: 5 pixels of 3 bytes give 15, and (15 + 3) & ~3 is 16.
    return (width * bytes + 3) & ~3;
}

bool CDIB::_Finish(int width, int height, bool withAlpha, bool colorKey, int format, int pitch) {
    m_Width = width, m_Height = height, m_Format = format, m_Pitch = pitch, m_ColorKeyFlag = colorKey;
    if (withAlpha) {
        m_AlphaFlag = true;
        // One byte a pixel without row padding, unlike the colour rows.
        m_AlphaPitch = width;
        m_AlphaBits = AllocCleared(static_cast<size_t>(width) * static_cast<size_t>(height));
        // Leaves the fields half set; the caller must run Release on false.
        if (!m_AlphaBits) return false;
    }
    _Register();
    return true;
}

bool CDIB::Create(int width, int height, bool withAlpha, bool colorKey, int format, bool) {
    Release();
    const int pitch = _Prepare(width, height, &format);
    // A refused size or format leaves m_Bits null from the Release above, so the next test catches
    // both that and failed memory.
    if (pitch > 0) m_Bits = AllocCleared(static_cast<size_t>(pitch) * static_cast<size_t>(height));
    if (!m_Bits || !_Finish(width, height, withAlpha, colorKey, format, pitch)) {
        Release();
        return false;
    }
    return true;
}

bool CDIB::_ConvertImage(uint8_t* dstBits, const uint8_t* srcBits, int dstFormat, int srcFormat, int dstPitch,
                         int srcPitch, int width, int height) {
    const RECT whole{0, 0, width, height};
    return DispatchBlit(ImageToDIB{}, dstBits, srcBits, dstFormat, srcFormat, nullptr, nullptr, false, 0, width,
                        height, width, height, dstPitch, srcPitch, 0, 0, 0, 0, whole, whole, 255, 0);
}

bool CDIB::_CopyAlpha(IImageFile& image) {
    const uint8_t* plane = image.GetAlphaBits();
    // An image without a plane is a success, and the surface simply has no alpha.
    if (!plane) return true;
    m_AlphaFlag = true;
    m_AlphaPitch = image.GetAlphaPitch();
    // Relies on m_Height from the earlier Create and keeps the image's own pitch, so the plane can
    // be copied as one block.
    const size_t bytes = static_cast<size_t>(m_AlphaPitch) * static_cast<size_t>(m_Height);
    m_AlphaBits = static_cast<uint8_t*>(Allocator::AllocMemory(bytes));
    if (!m_AlphaBits) return false;
    File::CopyMemoryFast(m_AlphaBits, plane, bytes);
    return true;
}

// The same steps for the three memory surfaces: their own Create, Lock and
// GetBits reach their own pixels.
bool CDIB::Load(const std::string& fileName, bool colorKey, int format, bool gdiAccess) {
    Release();
    CImageFile image;
    const int sourceFormat = image.Open(fileName) ? ImageFormatFromBitCount(image.GetBitCount()) : 0;
    const SIZE size = image.GetSize();
    // Asks for no alpha plane, because _CopyAlpha allocates one later and would otherwise
    // overwrite the pointer to it.
    bool ok = sourceFormat != 0 && Create(size.cx, size.cy, false, colorKey, format, gdiAccess);
    if (ok) {
        CSurfaceLocker lock(this);
        ok = lock.IsLocked() && _ConvertImage(GetBits(), image.GetBits(), GetFormat(), sourceFormat, GetPitch(),
                                              image.GetPitch(), size.cx, size.cy);
    }
    if (!ok || !_CopyAlpha(image)) {
        Release();
        return false;
    }
    // Set only now, as the Release inside Create clears the name.
    m_FileName = fileName;
    GdiFlush();
    return true;
}

bool CDIB::Restore() {
    if (!IsCreated()) return false;
    const bool colorKey = IsColorKey(), alpha = HasAlpha();
    // Passing the desktop code again lets the surface take on a changed screen depth.
    const int format = m_DesktopFormat ? kDesktopFormat : GetFormat();
    if (!m_FileName.empty()) {
        // Load takes the name by reference and clears m_FileName at its start, so passing the
        // member itself would hand it an empty name.
        const std::string fileName = m_FileName;
        return Load(fileName, colorKey, format, false);
    }
    const SIZE size = GetSize();
    // Without a file only the description survives; the pixels and any alpha plane come back
    // cleared.
    return Create(size.cx, size.cy, alpha, colorKey, format, false);
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
