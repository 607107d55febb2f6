// The DirectDraw 7 calls of the engine: the DirectDraw object with its
// cooperative level and display mode, the video-memory query, clippers and
// offscreen surfaces (Lock, GetDC, Blt, BltFast, IsLost, Restore).
//
// Surfaces are memory blocks.  Video-memory surfaces take their bytes from
// the adapter's one video-memory pool (platform/os/VideoMemory.h) and are lost
// when the display mode changes, as on the system the engine was designed
// for; system-memory surfaces are never lost.  Blits copy between surfaces of
// the same bit depth (DirectDraw does not convert), stretching by nearest
// pixel.  The display mode is the window layer's (window::SetDisplayMode).
#pragma once

#include "platform/os/WinTypes.h"

// ---- results ------------------------------------------------------------------
constexpr HRESULT MAKE_DDHRESULT(unsigned code) {
    return static_cast<HRESULT>(0x88760000u | code);
}
constexpr HRESULT DD_OK = S_OK;
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT DDERR_ALREADYINITIALIZED = MAKE_DDHRESULT(5);
constexpr HRESULT DDERR_INVALIDMODE = MAKE_DDHRESULT(150);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MAKE_DDHRESULT(145);
constexpr HRESULT DDERR_INVALIDRECT = MAKE_DDHRESULT(155);
constexpr HRESULT DDERR_NOCOLORKEY = MAKE_DDHRESULT(215);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = MAKE_DDHRESULT(225);
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = MAKE_DDHRESULT(380);
constexpr HRESULT DDERR_SURFACEBUSY = MAKE_DDHRESULT(430);
constexpr HRESULT DDERR_SURFACELOST = MAKE_DDHRESULT(450);
constexpr HRESULT DDERR_NOTLOCKED = MAKE_DDHRESULT(584);
constexpr HRESULT DDERR_NODC = MAKE_DDHRESULT(586);
constexpr HRESULT DDERR_CANTCREATEDC = MAKE_DDHRESULT(588);
constexpr HRESULT DDERR_DCALREADYCREATED = MAKE_DDHRESULT(620);

// ---- flags --------------------------------------------------------------------
constexpr DWORD DDSCL_FULLSCREEN = 0x00000001;
constexpr DWORD DDSCL_ALLOWREBOOT = 0x00000002;
constexpr DWORD DDSCL_NOWINDOWCHANGES = 0x00000004;
constexpr DWORD DDSCL_NORMAL = 0x00000008;
constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;
constexpr DWORD DDSCL_MULTITHREADED = 0x00000400;

constexpr DWORD DDSD_CAPS = 0x00000001;
constexpr DWORD DDSD_HEIGHT = 0x00000002;
constexpr DWORD DDSD_WIDTH = 0x00000004;
constexpr DWORD DDSD_PITCH = 0x00000008;
constexpr DWORD DDSD_LPSURFACE = 0x00000800;
constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
constexpr DWORD DDSD_CKSRCBLT = 0x00010000;

constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;
constexpr DWORD DDSCAPS_TEXTURE = 0x00001000;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;
constexpr DWORD DDSCAPS_LOCALVIDMEM = 0x10000000;

constexpr DWORD DDPF_ALPHAPIXELS = 0x00000001;
constexpr DWORD DDPF_RGB = 0x00000040;

constexpr DWORD DDBLT_COLORFILL = 0x00000400;
constexpr DWORD DDBLT_KEYSRC = 0x00008000;
constexpr DWORD DDBLT_WAIT = 0x01000000;
constexpr DWORD DDBLTFAST_NOCOLORKEY = 0x00000000;
constexpr DWORD DDBLTFAST_SRCCOLORKEY = 0x00000001;
constexpr DWORD DDBLTFAST_WAIT = 0x00000010;

constexpr DWORD DDLOCK_WAIT = 0x00000001;
constexpr DWORD DDLOCK_READONLY = 0x00000010;
constexpr DWORD DDLOCK_WRITEONLY = 0x00000020;

constexpr DWORD DDCKEY_SRCBLT = 0x00000008;

// ---- records ------------------------------------------------------------------
struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};

struct DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    DWORD dwCaps4;
};

struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

// dwSize must be sizeof(DDSURFACEDESC2) (the record is larger than on the
// 32-bit system because lpSurface is a 64-bit pointer here).
struct DDSURFACEDESC2 {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwMipMapCount;
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    LPVOID lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS2 ddsCaps;
    DWORD dwTextureStage;
};

struct DDBLTFX {
    DWORD dwSize;
    DWORD dwFillColor;
};

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
// Driver choices of IDirectDraw7::Initialize besides null (the hardware one).
#define DDCREATE_HARDWAREONLY (reinterpret_cast<GUID*>(static_cast<uintptr_t>(1)))
#define DDCREATE_EMULATIONONLY (reinterpret_cast<GUID*>(static_cast<uintptr_t>(2)))

// ---- objects --------------------------------------------------------------------
class IDirectDrawSurface7;

class IDirectDrawClipper {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
    virtual HRESULT GetHWnd(HWND* window) = 0;

protected:
    virtual ~IDirectDrawClipper() = default;
};

class IDirectDrawSurface7 {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // rect null: the whole surface.
    virtual HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Unlock(RECT* rect) = 0;
    virtual HRESULT GetDC(HDC* dc) = 0;
    virtual HRESULT ReleaseDC(HDC dc) = 0;
    virtual HRESULT Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags,
                        DDBLTFX* fx) = 0;
    virtual HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, RECT* sourceRect,
                            DWORD flags) = 0;
    // DD_OK, or DDERR_SURFACELOST.
    virtual HRESULT IsLost() = 0;
    virtual HRESULT Restore() = 0;
    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) = 0;
    virtual HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) = 0;

protected:
    virtual ~IDirectDrawSurface7() = default;
};

class IDirectDraw7 {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // null: the hardware driver; DDCREATE_EMULATIONONLY: the emulation one.
    virtual HRESULT Initialize(GUID* driver) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    // Needs DDSCL_EXCLUSIVE; refresh 0 means the mode's own rate.
    virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                                   DWORD flags) = 0;
    virtual HRESULT RestoreDisplayMode() = 0;
    virtual HRESULT GetDisplayMode(DDSURFACEDESC2* desc) = 0;
    virtual HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) = 0;
    virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, void* outer) = 0;
    virtual HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface,
                                  void* outer) = 0;

protected:
    virtual ~IDirectDraw7() = default;
};

// COM creation, for the DirectDraw class only.
extern const GUID CLSID_DirectDraw;
extern const GUID IID_IDirectDraw7;
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
HRESULT CoCreateInstance(const GUID& classId, void* outer, DWORD context, const GUID& interfaceId,
                         void** object);

// ---- what has no DirectDraw counterpart ---------------------------------------------
namespace ddraw {

// Failures tests ask for; everything succeeds by default.
struct Settings {
    bool failCreate = false;          // CoCreateInstance
    bool failHardware = false;        // Initialize with the hardware driver
    bool failEmulation = false;       // Initialize with the emulation driver
    bool failClipper = false;         // CreateClipper
    bool failGetSurfaceDesc = false;  // GetSurfaceDesc
};
Settings& CurrentSettings();
void ResetSettings();

// Makes every video-memory surface lost (as a display-mode change does).
void LoseSurfaces();

// The pixels behind a device context handed out by IDirectDrawSurface7::GetDC,
// for the text layer; false for any other handle.
struct SurfacePixels {
    void* bits = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    DWORD bitCount = 0;
};
bool SurfaceOfDC(HDC dc, SurfacePixels* pixels);

}  // namespace ddraw
