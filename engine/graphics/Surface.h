// The 2D pixel store every picture in memory implements (system-memory
// bitmaps, DIB sections, DirectDraw and Direct3D surfaces, textures, text
// surfaces), the operations shared by all of them on top of the pure ones,
// the scoped lock and the registry of surfaces.
//
// Every software pixel operation between two surfaces runs through one frame,
// _Blit<Op>: lock both, check them, gather their raw description, run the
// pair's kernel, then tell the destination which rectangle was touched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/CriticalSection.h"
#include "engine/base/Singleton.h"
#include "engine/kernels/transition/TransitionBlit.h"
#include "engine/pixel/Blit.h"
#include "engine/pixel/PixelAccess.h"
#include "platform/gdi/WinGdi.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

// ISurface::GetSurfaceType
enum SurfaceType : int {
    SurfaceDIB = 0,
    SurfaceDIBSection = 1,
    SurfaceDDSurface = 2,
    SurfaceFacade = 3,
    SurfaceD3DSurface = 5,
    SurfaceD3DTexture = 6,
    SurfaceText = 7,
};

constexpr uint32_t kDefaultColorKey = 0xff00ff00;

// A colour key at the precision of a pixel format, widened back to 8-bit
// channels (top byte 0); formats 20 to 22 and unknown ones keep it as it is.
uint32_t ReduceColorKey(int format, uint32_t key);

// Declares the three entry forms of one transition operation: whole source,
// source rectangle, source and clip rectangle.
#define GLOAM_TRANSITION_ENTRY(Name)                                                                          \
    bool Name(Graphics::Name op, ISurface* src, int x, int y, int opacity, int param) {                      \
        return _TransitionWhole(op, src, x, y, opacity, param);                                              \
    }                                                                                                          \
    bool Name(Graphics::Name op, ISurface* src, int x, int y, RECT srcRect, int opacity, int param) {        \
        return _Blit(op, src, x, y, srcRect, WholeRect(), opacity, param);                                   \
    }                                                                                                          \
    bool Name(Graphics::Name op, ISurface* src, int x, int y, RECT srcRect, RECT clipRect, int opacity,      \
              int param) {                                                                                     \
        return _Blit(op, src, x, y, srcRect, clipRect, opacity, param);                                      \
    }

class ISurface {
public:
    ISurface();
    ISurface(const ISurface&) = delete;
    ISurface& operator=(const ISurface&) = delete;

    // ---- implemented by every surface class ----
    // Frees the pixels and the alpha plane; the surface is no longer created.
    virtual void Release() = 0;
    virtual bool IsCreated() = 0;
    // The colour key applies when this surface is a blit source.
    virtual bool IsColorKey() = 0;
    // A separate 8-bit alpha plane exists.
    virtual bool HasAlpha() = 0;
    virtual SIZE GetSize() = 0;
    virtual int GetFormat() = 0;
    virtual HBITMAP GetBitmap() = 0;
    virtual int GetSurfaceType() = 0;
    virtual HDC GetDC() = 0;
    virtual void ReleaseDC() = 0;
    // Makes the bits and the plane addressable. Memory surfaces accept nested
    // locks (the touched-rectangle query locks inside the blit's locks).
    virtual bool Lock() = 0;
    virtual void Unlock() = 0;
    // First byte of the top row, while locked.
    virtual uint8_t* GetBits() = 0;
    // The alpha plane (top row first), null without one.
    virtual uint8_t* GetAlphaBits() = 0;
    virtual int GetPitch() = 0;
    virtual int GetAlphaPitch() = 0;
    virtual bool Restore() = 0;

    // ---- shared operations ----
    // Writes colour (its top byte is not alpha) at (x, y); with a plane the
    // pixel becomes opaque. Nothing outside the surface.
    virtual void SetPixel(int x, int y, uint32_t colour);
    // The pixel as A8R8G8B8; 0 outside the surface or when not created.
    virtual uint32_t GetPixel(int x, int y);
    // Sets only the alpha of the pixel (plane byte, else the alpha channel);
    // the colour stays.
    virtual void SetPixelAlpha(int x, int y, uint8_t alpha);
    virtual uint8_t GetAlpha(int x, int y);
    // Every pixel byte and every plane byte 0; false when not created or not lockable.
    virtual bool Clear();
    virtual bool Fill(uint32_t colour);
    // Colour and alpha: the pixels get the colour converted, the plane the colour's top byte.
    virtual bool FillRect(uint32_t colour, RECT rect);
    virtual bool FillColor(uint32_t colour);
    // Colour channels only; the alpha channel and the plane keep their values.
    virtual bool FillColorRect(uint32_t colour, RECT rect);
    virtual bool FillAlpha(uint8_t alpha);
    // Alpha only (the plane, else the alpha channel); the colour stays.
    virtual bool FillAlphaRect(uint8_t alpha, RECT rect);
    // Stretches srcRect of src onto dstRect (nearest pixel), clipped to this surface.
    virtual bool Blt(ISurface* src, RECT dstRect, RECT srcRect);
    virtual void SetColorKey(uint32_t argb);
    // The key reduced to the precision of this surface's format.
    virtual uint32_t GetColorKey();
    virtual void SetWindow(HWND window);
    virtual HWND GetWindow();
    // Takes effect at the next creation.
    virtual void SetAutoRestore(bool autoRestore);
    virtual bool IsAutoRestore();
    // After-stretch and after-blit notifications; empty.
    virtual void _OnAfterStretch(ISurface* src, RECT dstRect, RECT srcRect, RECT clipRect, int param1, int param2,
                                 RECT touched);
    virtual void _OnAfterBlit(ISurface* src, int x, int y, RECT srcRect, RECT clipRect, int param1, int param2,
                              RECT touched);
    virtual void _Reserved(ISurface* src, RECT dstRect, RECT srcRect, RECT clipRect, int param1, int param2,
                           RECT touched);
    virtual ~ISurface();

    // ---- not virtual ----
    // A 24-bit bottom-up BMP of the whole surface; false when not created or
    // when the file cannot be written in full.
    bool SaveBMP(const std::string& path);

    bool StretchBlt(ISurface* src, RECT dstRect, RECT srcRect, int param1, int param2);
    bool _Blit(Graphics::StretchClip op, ISurface* src, RECT dstRect, RECT srcRect, RECT clipRect, int param1,
               int param2);
    RECT GetStretchBlitDestRect(ISurface* src, RECT dstRect, RECT srcRect, RECT clipRect, int param1, int param2);

    bool ConvertBlit(ISurface* src, int x, int y, RECT srcRect, RECT clipRect, int param);
    bool ConvertBlit(ISurface* src, int x, int y, RECT srcRect, int param);
    bool BlendBlit(ISurface* src, int x, int y, RECT srcRect, RECT clipRect, int opacity);
    bool BlendBlit(ISurface* src, int x, int y, RECT srcRect, int opacity);
    bool BlendBlit(ISurface* src, int x, int y, int opacity);

    GLOAM_TRANSITION_ENTRY(TransBit1Blit)
    GLOAM_TRANSITION_ENTRY(TransBit2Blit)
    GLOAM_TRANSITION_ENTRY(TransBit3Blit)
    GLOAM_TRANSITION_ENTRY(ZyamiZyami1Blit)
    GLOAM_TRANSITION_ENTRY(ZyamiZyami2Blit)

    // The blit entry of every copy-shaped operation (this = destination).
    template <class Op>
    bool _Blit(Op op, ISurface* src, int x, int y, RECT srcRect, RECT clipRect, int param1, int param2);

    // The destination rectangle a copy with these arguments touches, or the
    // empty rectangle. The tag is not read.
    template <class Op>
    RECT GetBlitDestRect(Op, ISurface* src, int x, int y, RECT srcRect, RECT clipRect, int param1, int param2) {
        return _BlitDestRect(src, x, y, srcRect, clipRect, param1, param2);
    }

    void _Register();
    void _Unregister();

    // (0, 0, width, height)
    RECT WholeRect();
    // The raw description of a locked surface.
    PixelBuffer Describe();

protected:
    HWND m_Window = nullptr;
    bool m_AutoRestore = true;
    uint32_t m_ColorKey = kDefaultColorKey;

private:
    bool m_Registered = false;
    RECT _BlitDestRect(ISurface* src, int x, int y, RECT srcRect, RECT clipRect, int param1, int param2);
    template <class Op>
    bool _TransitionWhole(Op op, ISurface* src, int x, int y, int opacity, int param) {
        if (!src) return false;
        const SIZE s = src->GetSize();
        return _Blit(op, src, x, y, RECT{0, 0, s.cx, s.cy}, WholeRect(), opacity, param);
    }
};

#undef GLOAM_TRANSITION_ENTRY

// Locks a surface for one scope; unlocks only what it locked.
class CSurfaceLocker {
public:
    explicit CSurfaceLocker(ISurface* surface) : m_Surface(surface), m_Locked(surface && surface->Lock()) {}
    virtual ~CSurfaceLocker() {
        if (m_Locked) m_Surface->Unlock();
    }
    CSurfaceLocker(const CSurfaceLocker&) = delete;
    CSurfaceLocker& operator=(const CSurfaceLocker&) = delete;
    bool IsLocked() const { return m_Locked; }

private:
    ISurface* m_Surface;
    bool m_Locked;
};

// The process-wide list of surfaces created with auto-restore.
class CSurfaceManager {
public:
    static CSurfaceManager* GetInstance() { return Thread::LazySingleton<CSurfaceManager>::GetInstance(); }
    CSurfaceManager() = default;
    virtual ~CSurfaceManager() = default;

    void Register(ISurface* surface, HWND window);
    void Unregister(ISurface* surface);
    // How many entries name this surface (for tests).
    int CountOf(ISurface* surface);

private:
    struct Entry {
        ISurface* surface;
        HWND window;
        bool alive;
    };
    std::vector<Entry> m_List;
    Thread::CCriticalSection m_Lock;
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
