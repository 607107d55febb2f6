// Offscreen surfaces: memory blocks in system or video memory.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/ddraw/DirectDrawObjects.h"
#include "platform/os/VideoMemory.h"
#include "platform/window/Window.h"

namespace ddraw {
namespace {

// Keeps each surface as a zero-filled block of pixels and implements locking, drawing contexts,
// fills and stretched or keyed copies on it. NewSurface validates a description, reserves video
// memory where it can and builds the surface, which enters itself in a shared registry.
// LoseSurfaces walks that registry after a mode change, and SurfaceOfDC uses it to turn a context
// handle back into pixels. A surface is busy from Lock to Unlock or from GetDC to ReleaseDC, and a
// lost one refuses access until Restore. Where both mutexes are needed, the registry's is taken
// before the surface's.
constexpr DWORD kMaxSide = 16384;

class Surface;

// Holds plain pointers without references; constructor and destructor keep the set equal to the
// surfaces that exist.
struct Registry {
    std::mutex mutex;
    std::set<Surface*> surfaces;
};

Registry& Surfaces() {
    static Registry registry;
    return registry;
}

DDPIXELFORMAT MakeFormat(DWORD bits, DWORD r, DWORD g, DWORD b) {
    DDPIXELFORMAT pf{};
    pf.dwSize = sizeof pf;
    pf.dwFlags = DDPF_RGB;
    pf.dwRGBBitCount = bits;
    pf.dwRBitMask = r;
    pf.dwGBitMask = g;
    pf.dwBBitMask = b;
    return pf;
}

bool ValidRect(const RECT& r, DWORD width, DWORD height) {
    // Right and bottom are exclusive, so 0,0,640,480 fits a 640x480 surface, while an empty or
    // reversed rectangle fails. Checking the left and top signs first means right and bottom are
    // positive when cast to unsigned.
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<DWORD>(r.right) <= width && static_cast<DWORD>(r.bottom) <= height;
}

class Surface final : public RefCounted<IDirectDrawSurface7> {
public:
    Surface(DWORD width, DWORD height, const DDPIXELFORMAT& format, bool video, uint64_t reserved)
        : width_(width), height_(height), format_(format), video_(video), reserved_(reserved) {
        bytes_ = format.dwRGBBitCount / 8;
        // Rows are rounded up to four bytes: five 24-bit pixels take 15 bytes and get a pitch of
        // 16. NewSurface repeats this formula to size its reservation, so change both together.
        pitch_ = (width * bytes_ + 3) & ~3u;
        pixels_.assign(static_cast<size_t>(pitch_) * height, 0);
        // Registered last, once the pixels exist, because another thread can reach the surface
        // from here on.
        std::lock_guard lock(Surfaces().mutex);
        Surfaces().surfaces.insert(this);
    }


    HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD, HANDLE) override {
        if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
        if (rect != nullptr && !ValidRect(*rect, width_, height_)) return DDERR_INVALIDRECT;
        std::lock_guard lock(mutex_);
        if (lost_) return DDERR_SURFACELOST;
        if (locked_ || dc_) return DDERR_SURFACEBUSY;
        // Describe clears the whole structure, so the pointer and its flag have to be set
        // afterwards.
        Describe(desc);
        desc->dwFlags |= DDSD_LPSURFACE;
        size_t offset = 0;
        // On a 32-bit surface 100 pixels wide, a rectangle at left 10, top 2 starts at 2*400 +
        // 10*4 = 840. The pitch reported is still that of the full surface.
        if (rect != nullptr) offset = static_cast<size_t>(rect->top) * pitch_ + rect->left * bytes_;
        desc->lpSurface = pixels_.data() + offset;
        // The flag, not the mutex, keeps others out until Unlock; the mutex is released on return,
        // so Unlock may come from another thread.
        locked_ = true;
        return DD_OK;
    }

    HRESULT Unlock(RECT*) override {
        // Loss is not checked here, so a surface lost while locked can still be unlocked.
        std::lock_guard lock(mutex_);
        if (!locked_) return DDERR_NOTLOCKED;
        locked_ = false;
        return DD_OK;
    }

    HRESULT GetDC(HDC* dc) override {
        if (dc == nullptr) return DDERR_INVALIDPARAMS;
        std::lock_guard lock(mutex_);
        if (lost_) return DDERR_SURFACELOST;
        if (locked_) return DDERR_SURFACEBUSY;
        if (dc_) return DDERR_DCALREADYCREATED;
        // The handle given out is this object's own address, which ReleaseDC compares and
        // SurfaceOfDC looks up.
        dc_ = true;
        *dc = reinterpret_cast<HDC>(this);
        return DD_OK;
    }

    HRESULT ReleaseDC(HDC dc) override {
        std::lock_guard lock(mutex_);
        if (!dc_ || dc != reinterpret_cast<HDC>(this)) return DDERR_NODC;
        dc_ = false;
        return DD_OK;
    }

    HRESULT Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags,
                DDBLTFX* fx) override;
    HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, RECT* sourceRect,
                    DWORD flags) override;

    HRESULT IsLost() override {
        std::lock_guard lock(mutex_);
        return lost_ ? DDERR_SURFACELOST : DD_OK;
    }

    HRESULT Restore() override {
        std::lock_guard lock(mutex_);
        // The pixels are left as they were; Restore lifts the refusal and neither clears nor
        // reloads the image.
        lost_ = false;
        return DD_OK;
    }

    HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) override {
        if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
        if (CurrentSettings().failGetSurfaceDesc) return DDERR_GENERIC;
        std::lock_guard lock(mutex_);
        Describe(desc);
        return DD_OK;
    }

    HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) override {
        if ((flags & DDCKEY_SRCBLT) == 0) return DDERR_INVALIDPARAMS;
        std::lock_guard lock(mutex_);
        // A null key switches keying off. A call without DDCKEY_SRCBLT is refused before any state
        // changes.
        hasKey_ = key != nullptr;
        if (key != nullptr) key_ = *key;
        return DD_OK;
    }

    void Lose() {
        std::lock_guard lock(mutex_);
        // Surfaces in system memory do not depend on the display mode and stay usable.
        if (video_) lost_ = true;
    }

    bool Pixels(SurfacePixels* out) {
        std::lock_guard lock(mutex_);
        // The pixels are given out while a context is open, the same period in which Lock and Blt
        // report the surface busy.
        if (!dc_) return false;
        *out = {pixels_.data(), static_cast<int>(width_), static_cast<int>(height_),
                static_cast<int>(pitch_), format_.dwRGBBitCount};
        return true;
    }

private:
    ~Surface() override {
        {
            // The inner block releases the registry before the video memory is returned. Once
            // erased, the surface can no longer be found by LoseSurfaces or SurfaceOfDC. For a
            // system surface reserved_ is zero.
            std::lock_guard lock(Surfaces().mutex);
            Surfaces().surfaces.erase(this);
        }
        os::FreeVideoMemory(reserved_);
    }

    void Describe(DDSURFACEDESC2* desc) const {
        std::memset(desc, 0, sizeof *desc);
        desc->dwSize = sizeof *desc;
        desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
        desc->dwWidth = width_;
        desc->dwHeight = height_;
        desc->lPitch = static_cast<LONG>(pitch_);
        desc->ddpfPixelFormat = format_;
        desc->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN |
                               (video_ ? DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM : DDSCAPS_SYSTEMMEMORY);
        if (hasKey_) {
            desc->dwFlags |= DDSD_CKSRCBLT;
            desc->ddckCKSrcBlt = key_;
        }
    }

    uint8_t* At(LONG x, LONG y) { return pixels_.data() + static_cast<size_t>(y) * pitch_ + x * bytes_; }
    DWORD Read(const uint8_t* p) const {
        // Starting from zero keeps the unused high bytes clear for 16 and 24-bit pixels, so on a
        // little-endian machine bytes 34 12 read as 0x1234 and compare directly with a key.
        DWORD v = 0;
        std::memcpy(&v, p, bytes_);
        return v;
    }
    bool Keyed(DWORD value) const {
        // An upper bound below the lower one counts as equal to it: low 5 with high 0 matches the
        // value 5 alone. The whole pixel is compared as one number, not channel by channel.
        const DWORD high = std::max(key_.dwColorSpaceLowValue, key_.dwColorSpaceHighValue);
        return value >= key_.dwColorSpaceLowValue && value <= high;
    }

    HRESULT Fill(const RECT& rect, DWORD colour);
    HRESULT CopyFrom(const RECT& dest, Surface& source, const RECT& sourceRect, bool useKey);

    // Recursive because Blt locks its own mutex and the source's together, and for a fill or a
    // copy within one surface these are the same mutex.
    std::recursive_mutex mutex_;
    DWORD width_;
    DWORD height_;
    DDPIXELFORMAT format_;
    bool video_;
    uint64_t reserved_;
    DWORD bytes_ = 4;
    DWORD pitch_ = 0;
    std::vector<uint8_t> pixels_;
    bool lost_ = false;
    bool locked_ = false;
    bool dc_ = false;
    bool hasKey_ = false;
    DDCOLORKEY key_{};
};

HRESULT Surface::Fill(const RECT& rect, DWORD colour) {
    // Writes the low bytes_ bytes of the colour unchanged, so the caller supplies it in the
    // surface's own pixel format.
    for (LONG y = rect.top; y < rect.bottom; ++y)
        for (LONG x = rect.left; x < rect.right; ++x) std::memcpy(At(x, y), &colour, bytes_);
    return DD_OK;
}

// Nearest-pixel copy of `sourceRect` onto `dest`; both surfaces are held.
HRESULT Surface::CopyFrom(const RECT& dest, Surface& source, const RECT& sourceRect, bool useKey) {
    if (useKey && !source.hasKey_) return DDERR_NOCOLORKEY;
    // Equal depth lets bytes_ serve for both surfaces; pixels are then copied bit for bit, without
    // conversion.
    if (source.format_.dwRGBBitCount != format_.dwRGBBitCount) return DDERR_INVALIDPIXELFORMAT;
    // A copy within one surface reads from a snapshot so overlaps stay exact.
    std::vector<uint8_t> snapshot;
    const uint8_t* bits = source.pixels_.data();
    if (&source == this) {
        snapshot = pixels_;
        bits = snapshot.data();
    }
    // Blt has passed both rectangles through ValidRect, so dw and dh are at least 1 and the
    // divisions below cannot meet zero.
    const int64_t dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    const int64_t sw = sourceRect.right - sourceRect.left, sh = sourceRect.bottom - sourceRect.top;
    for (int64_t y = 0; y < dh; ++y) {
        // Integer division picks the source row: two rows stretched to four read 0, 0, 1, 1, and
        // four shrunk to two read 0, 2. As y is below dh, the result stays inside the source
        // rectangle.
        const int64_t sy = sourceRect.top + y * sh / dh;
        for (int64_t x = 0; x < dw; ++x) {
            const int64_t sx = sourceRect.left + x * sw / dw;
            const uint8_t* from = bits + sy * source.pitch_ + sx * bytes_;
            // A keyed pixel is skipped, so the destination shows through.
            if (useKey && source.Keyed(Read(from))) continue;
            std::memcpy(At(static_cast<LONG>(dest.left + x), static_cast<LONG>(dest.top + y)), from,
                        bytes_);
        }
    }
    return DD_OK;
}

HRESULT Surface::Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags,
                     DDBLTFX* fx) {
    const RECT dest = destRect ? *destRect : RECT{0, 0, LONG(width_), LONG(height_)};
    if (!ValidRect(dest, width_, height_)) return DDERR_INVALIDRECT;
    const bool fill = (flags & DDBLT_COLORFILL) != 0;
    // A fill takes its colour from fx and needs no source; a copy needs a source and ignores fx.
    if (fill ? fx == nullptr : source == nullptr) return DDERR_INVALIDPARAMS;
    // Both surfaces at once (in a fixed order), so opposite blits cannot deadlock.
    auto& src = fill ? *this : *static_cast<Surface*>(source);
    // Size and format do not change after construction and may be read before this point, but the
    // lost, locked and context flags are tested under the locks.
    std::scoped_lock both(mutex_, src.mutex_);
    if (lost_) return DDERR_SURFACELOST;
    if (locked_ || dc_) return DDERR_SURFACEBUSY;
    if (fill) return Fill(dest, fx->dwFillColor);
    const RECT from = sourceRect ? *sourceRect : RECT{0, 0, LONG(src.width_), LONG(src.height_)};
    if (!ValidRect(from, src.width_, src.height_)) return DDERR_INVALIDRECT;
    if (src.lost_) return DDERR_SURFACELOST;
    // For a copy within one surface these flags have already been checked above as the
    // destination's.
    if (&src != this && (src.locked_ || src.dc_)) return DDERR_SURFACEBUSY;
    return CopyFrom(dest, src, from, (flags & DDBLT_KEYSRC) != 0);
}

HRESULT Surface::BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, RECT* sourceRect,
                         DWORD flags) {
    if (source == nullptr) return DDERR_INVALIDPARAMS;
    auto& src = *static_cast<Surface*>(source);
    const RECT from = sourceRect ? *sourceRect : RECT{0, 0, LONG(src.width_), LONG(src.height_)};
    // The destination takes the source's size, so no stretching occurs: a 32x16 source at 10,20
    // covers 10,20,42,36. If that crosses the edge, Blt rejects it and nothing is clipped.
    RECT dest{LONG(x), LONG(y), LONG(x) + (from.right - from.left), LONG(y) + (from.bottom - from.top)};
    const DWORD bltFlags = DDBLT_WAIT | ((flags & DDBLTFAST_SRCCOLORKEY) != 0 ? DDBLT_KEYSRC : 0);
    RECT sourceCopy = from;
    return Blt(&dest, source, &sourceCopy, bltFlags, nullptr);
}

bool Acceptable(const DDPIXELFORMAT& pf) {
    if ((pf.dwFlags & DDPF_RGB) == 0) return false;
    // These depths are whole bytes and at most four, which Read and the row arithmetic depend on.
    return pf.dwRGBBitCount == 16 || pf.dwRGBBitCount == 24 || pf.dwRGBBitCount == 32;
}

}  // namespace

DDPIXELFORMAT PixelFormatOfDepth(DWORD bitsPerPixel) {
    switch (bitsPerPixel) {
        // Depth 15 is stored in 16 bits with the top bit unused, so the masks and not the bit
        // count tell it from 16. Unlisted depths become 32-bit.
        case 15: return MakeFormat(16, 0x7C00, 0x03E0, 0x001F);
        case 16: return MakeFormat(16, 0xF800, 0x07E0, 0x001F);
        case 24: return MakeFormat(24, 0xFF0000, 0x00FF00, 0x0000FF);
        default: return MakeFormat(32, 0xFF0000, 0x00FF00, 0x0000FF);
    }
}

HRESULT NewSurface(const DDSURFACEDESC2* desc, IDirectDrawSurface7** surface) {
    if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
    const DWORD need = DDSD_WIDTH | DDSD_HEIGHT;
    // The side limit also bounds the arithmetic: 16384 pixels of 4 bytes make a pitch of 65536,
    // and 16384 such rows are 2^30 bytes.
    if ((desc->dwFlags & need) != need || desc->dwWidth == 0 || desc->dwHeight == 0 ||
        desc->dwWidth > kMaxSide || desc->dwHeight > kMaxSide)
        return DDERR_INVALIDPARAMS;
    const DDPIXELFORMAT format = (desc->dwFlags & DDSD_PIXELFORMAT) != 0
                                     ? desc->ddpfPixelFormat
                                     : PixelFormatOfDepth(window::CurrentDisplayMode().bitsPerPixel);
    if (!Acceptable(format)) return DDERR_INVALIDPIXELFORMAT;
    const DWORD caps = (desc->dwFlags & DDSD_CAPS) != 0 ? desc->ddsCaps.dwCaps : 0;
    const uint64_t bytes = uint64_t{(desc->dwWidth * (format.dwRGBBitCount / 8) + 3) & ~3u} * desc->dwHeight;
    const bool systemOnly = (caps & DDSCAPS_SYSTEMMEMORY) != 0;
    const bool videoOnly = (caps & DDSCAPS_VIDEOMEMORY) != 0;
    // The short circuit means a system memory request reserves nothing. With neither flag, a
    // failed reservation falls back to system memory; with the video flag it becomes an error on
    // the next line.
    const bool video = !systemOnly && os::ReserveVideoMemory(bytes);
    if (videoOnly && !video) return DDERR_OUTOFVIDEOMEMORY;
    *surface = new Surface(desc->dwWidth, desc->dwHeight, format, video, video ? bytes : 0);
    return DD_OK;
}

void LoseSurfaces() {
    Registry& r = Surfaces();
    // Holding the registry throughout keeps a surface's destructor waiting at its erase, so the
    // pointers in the loop stay usable.
    std::lock_guard lock(r.mutex);
    for (Surface* s : r.surfaces) s->Lose();
}

bool SurfaceOfDC(HDC dc, SurfacePixels* pixels) {
    Registry& r = Surfaces();
    std::lock_guard lock(r.mutex);
    // The handle is looked up by address before it is used as a pointer, so a null or foreign
    // handle gives false instead of being read through.
    auto it = r.surfaces.find(reinterpret_cast<Surface*>(dc));
    return it != r.surfaces.end() && pixels != nullptr && (*it)->Pixels(pixels);
}

}  // namespace ddraw
