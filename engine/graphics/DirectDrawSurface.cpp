/*
 * Manages a DirectDraw offscreen surface from creation through locking, GDI access and blitting to
 * release. CreateOffscreen chooses the memory type and calls Create, which describes the surface
 * to the owner's DirectDraw object and then lets _ReadBitDepth record what was really made. A
 * created surface is either idle, locked or lent out as a device context, and Lock refuses to
 * start unless it is idle. Release returns the object to its empty state, from which it can be
 * created again.
 */
#include "engine/graphics/DirectDrawSurface.h"

#include <cstring>

#include "engine/base/DebugLog.h"
#include "engine/graphics/DirectDraw.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/Window.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {
namespace {

// One creatable format: its number, the bits per pixel and colour masks given to DirectDraw, and
// the depth used when the surface cannot be queried.
struct FormatRow {
    int format;
    DWORD bits;
    DWORD red, green, blue;
    int depth;  // what a surface of the format reports
};

// Formats 24 and 25 share masks and depth 15, and 21 and 22 share masks and depth 32, because no
// alpha mask is described.
constexpr FormatRow kFormats[] = {
    {20, 24, 0xFF0000, 0x00FF00, 0x0000FF, 24}, {21, 32, 0xFF0000, 0x00FF00, 0x0000FF, 32},
    {22, 32, 0xFF0000, 0x00FF00, 0x0000FF, 32}, {23, 16, 0xF800, 0x07E0, 0x001F, 16},
    {24, 16, 0x7C00, 0x03E0, 0x001F, 15},       {25, 16, 0x7C00, 0x03E0, 0x001F, 15},
};

const FormatRow* FindFormat(int format) {
    for (const FormatRow& row : kFormats)
        if (row.format == format) return &row;
    return nullptr;
}

bool Masks(const DDPIXELFORMAT& pf, DWORD r, DWORD g, DWORD b) {
    return pf.dwRBitMask == r && pf.dwGBitMask == g && pf.dwBBitMask == b;
}

}  // namespace

CDirectDrawSurface::CDirectDrawSurface(CDirectDraw* owner) : m_Owner(owner) {
    CDirectDrawSurfaceManager::GetInstance()->Register(this, owner);
}

// Leaves the registry first, so the manager no longer lists a surface that is being torn down. The
// qualified call runs this class's Release.
CDirectDrawSurface::~CDirectDrawSurface() {
    CDirectDrawSurfaceManager::GetInstance()->Unregister(this);
    CDirectDrawSurface::Release();
}

void CDirectDrawSurface::Release() {
    // The lock and the context both need a live m_Surface to be given back, so they end before it
    // is released. On an empty surface both calls simply return false.
    Unlock();
    ReleaseDC();
    if (m_Surface != nullptr) m_Surface->Release();
    m_Surface = nullptr;
    m_SystemMemory = false;
    m_BitDepth = 0;
    m_Width = m_Height = 0;
    m_Reserved = 0;
    std::memset(&m_LockDesc, 0, sizeof m_LockDesc);
    m_Locked = false;
    m_DC = nullptr;
}

void CDirectDrawSurface::GetSize(int* width, int* height) {
    if (width != nullptr) *width = m_Width;
    if (height != nullptr) *height = m_Height;
}

// Maps the depth back to a format number, so formats of equal depth merge: a surface created as 21
// has depth 32 and reports 22, and one created as 25 has depth 15 and reports 24. An empty surface
// reports 0.
int CDirectDrawSurface::GetFormat() {
    switch (m_BitDepth) {
        case 15: return 24;
        case 16: return 23;
        case 24: return 20;
        case 32: return 22;
        default: return 0;
    }
}

HDC CDirectDrawSurface::GetDC() {
    if (m_Surface == nullptr) return nullptr;
    // A context already held is handed out again without counting, so a single ReleaseDC ends it
    // for all holders.
    if (m_DC != nullptr) return m_DC;
    if (m_Locked)
        DebugLog("%s", SJIS("CDirectDrawSurface::GetDC() Lock中にデバイスコンテキストを取得できません"));
    HDC dc = nullptr;
    if (FAILED(m_Surface->GetDC(&dc))) return nullptr;
    m_DC = dc;
    return m_DC;
}

bool CDirectDrawSurface::ReleaseDC() {
    if (m_Surface == nullptr || m_DC == nullptr) return false;
    const HRESULT hr = m_Surface->ReleaseDC(m_DC);
    // Forgotten even if the call failed, so a later GetDC asks DirectDraw for a new one.
    m_DC = nullptr;
    return SUCCEEDED(hr);
}

bool CDirectDrawSurface::Lock() {
    if (m_Surface == nullptr) return false;
    if (m_Locked) {
        DebugLog("%s", SJIS("CDirectDrawSurface::Lock() Lock中に再度lockしようとしました"));
        return false;
    }
    if (m_DC != nullptr) {
        DebugLog("%s", SJIS("CDirectDrawSurface::Lock() デバイスコンテキスト取得中にLockはできません"));
        return false;
    }
    std::memset(&m_LockDesc, 0, sizeof m_LockDesc);
    // DirectDraw checks dwSize to recognise the structure version, so it must be set before the
    // call.
    m_LockDesc.dwSize = sizeof m_LockDesc;
    // The null rectangle locks the whole surface, and DDLOCK_WAIT retries while the surface is
    // busy. On success m_LockDesc holds the address and pitch that GetBits and GetPitch return.
    if (FAILED(m_Surface->Lock(nullptr, &m_LockDesc, DDLOCK_WAIT, nullptr))) {
        std::memset(&m_LockDesc, 0, sizeof m_LockDesc);
        return false;
    }
    m_Locked = true;
    return true;
}

bool CDirectDrawSurface::Unlock() {
    if (m_Surface == nullptr || !m_Locked) return false;
    const HRESULT hr = m_Surface->Unlock(nullptr);
    m_Locked = false;
    // Clearing the description drops the pixel address, which is not valid after the unlock.
    std::memset(&m_LockDesc, 0, sizeof m_LockDesc);
    return SUCCEEDED(hr);
}

bool CDirectDrawSurface::Blt(IDDrawSurface* source, RECT* destRect, RECT* sourceRect,
                             bool useColorKey) {
    if (m_Surface == nullptr || source == nullptr || !source->IsCreated()) return false;
    // DDBLT_KEYSRC uses the colour key stored in the source surface. Blt stretches when the two
    // rectangles differ in size.
    const DWORD flags = DDBLT_WAIT | (useColorKey ? DDBLT_KEYSRC : 0);
    return SUCCEEDED(
        m_Surface->Blt(destRect, source->GetDirectDrawSurface(), sourceRect, flags, nullptr));
}

bool CDirectDrawSurface::BltFast(IDDrawSurface* source, int x, int y, RECT* sourceRect,
                                 bool useColorKey) {
    if (m_Surface == nullptr || source == nullptr || !source->IsCreated()) return false;
    // BltFast neither stretches nor clips, so the copied rectangle must lie wholly inside this
    // surface.
    const DWORD flags = DDBLTFAST_WAIT | (useColorKey ? DDBLTFAST_SRCCOLORKEY : 0);
    return SUCCEEDED(m_Surface->BltFast(static_cast<DWORD>(x), static_cast<DWORD>(y),
                                        source->GetDirectDrawSurface(), sourceRect, flags));
}

bool CDirectDrawSurface::IsLost() {
    // System memory surfaces do not lose their memory, so they are not asked.
    return m_Surface != nullptr && !m_SystemMemory && FAILED(m_Surface->IsLost());
}

bool CDirectDrawSurface::Restore() {
    // Restore brings back the memory, not the picture; the contents have to be drawn again.
    return m_Surface != nullptr && SUCCEEDED(m_Surface->Restore());
}

bool CDirectDrawSurface::CreateOffscreen(int width, int height, int format, bool systemMemory) {
    Release();
    DWORD flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    // Without DDSD_PIXELFORMAT DirectDraw gives the surface the display's own format.
    if (format != kDisplayFormat) flags |= DDSD_PIXELFORMAT;
    const DWORD system = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    const DWORD video = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    bool ok = Create(width, height, format, systemMemory, flags, systemMemory ? system : video);
    // Video memory can run out, so a failed attempt is repeated in system memory; IsSystemMemory
    // then returns true although the caller passed false.
    if (!ok && !systemMemory) ok = Create(width, height, format, true, flags, system);
    if (!ok) Release();
    return ok;
}

// The flags go to DirectDraw unchanged, so they must include DDSD_PIXELFORMAT for a format other
// than kDisplayFormat, and systemMemory must agree with the caps. Sizes of zero or less and
// unknown formats fail and leave the surface empty.
bool CDirectDrawSurface::Create(int width, int height, int format, bool systemMemory, DWORD flags,
                                DWORD caps) {
    Release();
    if (m_Owner == nullptr || m_Owner->GetDirectDraw() == nullptr || width <= 0 || height <= 0)
        return false;
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = flags;
    desc.dwWidth = static_cast<DWORD>(width);
    desc.dwHeight = static_cast<DWORD>(height);
    desc.ddsCaps.dwCaps = caps;
    if (format != kDisplayFormat) {
        const FormatRow* row = FindFormat(format);
        if (row == nullptr) return false;
        desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
        desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
        desc.ddpfPixelFormat.dwRGBBitCount = row->bits;
        desc.ddpfPixelFormat.dwRBitMask = row->red;
        desc.ddpfPixelFormat.dwGBitMask = row->green;
        desc.ddpfPixelFormat.dwBBitMask = row->blue;
    }
    if (FAILED(m_Owner->GetDirectDraw()->CreateSurface(&desc, &m_Surface, nullptr))) {
        m_Surface = nullptr;
        Release();
        return false;
    }
    m_SystemMemory = systemMemory;
    m_Width = width;
    m_Height = height;
    return _ReadBitDepth(format);
}

// The bit depth from the surface's own pixel format.
bool CDirectDrawSurface::_ReadBitDepth(int format) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_PIXELFORMAT;
    // If the surface cannot be queried, creation still succeeds with an assumed depth: format 25
    // gives 15 from the table, and kDisplayFormat takes the current display's bits per pixel.
    if (FAILED(m_Surface->GetSurfaceDesc(&desc))) {
        DebugLog("%s", SJIS("CDirectDrawSurface::Create() GetSurfaceDescに失敗しました"));
        const FormatRow* row = FindFormat(format);
        m_BitDepth = row != nullptr ? row->depth
                     : format == kDisplayFormat ? static_cast<int>(window::CurrentDisplayMode().bitsPerPixel)
                                                : 0;
        return true;
    }
    const DDPIXELFORMAT& pf = desc.ddpfPixelFormat;
    const DWORD bits = pf.dwRGBBitCount;
    if (bits == 16) {
        // Both 16-bit layouts report 16 bits, so the masks decide: 0x7C00, 0x03E0, 0x001F means
        // 15, and anything else counts as 16, with a log entry if it is not 5-6-5.
        if (Masks(pf, 0x7C00, 0x03E0, 0x001F)) {
            m_BitDepth = 15;
        } else {
            if (!Masks(pf, 0xF800, 0x07E0, 0x001F))
                DebugLog(SJIS("CDirectDrawSurface::Create() 16bpp不明フォーマット[RGB:%x,%x,%x]"),
                         pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask);
            m_BitDepth = 16;
        }
        return true;
    }
    const bool known = bits == 24 || bits == 32;
    if (!known || !Masks(pf, 0xFF0000, 0x00FF00, 0x0000FF))
        DebugLog(SJIS("CDirectDrawSurface::Create() %dbpp不明フォーマット[RGB:0x%X,0x%X,0x%X]"),
                 static_cast<int>(bits), pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask);
    // Unusual masks at 24 or 32 bits are logged and accepted, but another bit count, such as 8,
    // empties the surface and makes Create fail.
    if (!known) {
        Release();
        return false;
    }
    m_BitDepth = static_cast<int>(bits);
    return true;
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
