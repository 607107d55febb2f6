/*
 * Wraps a Direct3D 8 surface that is created or attached, locked for software pixel access, filled
 * from an image or copied to by the device. The creating methods first drop the old surface and
 * then pass the device's result to Attach, where null means failure. Lock publishes the pixel
 * pointer and pitch that the image conversion writes through, and Unlock withdraws them. Device
 * copies go through CopySurfaceRect instead and need no lock here.
 */
#include "engine/graphics/D3DSurface.h"

#include <cstring>

#include "engine/base/DebugLog.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/ImageFile.h"
#include "engine/pixel/Blit.h"
#include "engine/pixel/ImageConvert.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

namespace {

// The format adds "()" to the method name, while the call is passed with its own parentheses.
void LogFailure(const char* method, const char* call, HRESULT hr) {
    DebugLog("%s() %s%s%s]", method, call, SJIS("に失敗[APIReturnValue:"), HResultToString(hr).c_str());
}

}  // namespace

bool CopySurfaceRect(IDirect3DSurface8* destination, IDirect3DSurface8* source, int dx, int dy, int sx, int sy,
                     int width, int height) {
    CD3DDevice* device = CD3DDeviceReference::GetDevice();
    if (device == nullptr || destination == nullptr || source == nullptr) return false;
    const POINT point{dx, dy};
    // RECT holds edges, not a size: sx = 16 with width = 32 gives left 16 and right 48, the right
    // edge being exclusive.
    const RECT rect{sx, sy, sx + width, sy + height};
    return device->CopyRects(destination, source, &point, &rect);
}

// The qualified name states that this class's Release() runs, as virtual dispatch in a destructor
// goes no further down.
CD3DSurface::~CD3DSurface() { CD3DSurface::Release(); }

void CD3DSurface::Release() {
    // Must come first: Unlock() does nothing once m_Surface is null, and the lock would stay open
    // on the surface.
    Unlock();
    if (m_Surface != nullptr) m_Surface->Release();
    m_Surface = nullptr;
}

SIZE CD3DSurface::GetSize() {
    const D3DSURFACE_DESC desc = GetDesc();
    return SIZE{static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
}

D3DSURFACE_DESC CD3DSurface::GetDesc() {
    D3DSURFACE_DESC desc{};
    if (m_Surface == nullptr) return desc;
    const HRESULT hr = m_Surface->GetDesc(&desc);
    if (FAILED(hr)) {
        LogFailure("CD3DSurface::GetDesc", "GetDesc()", hr);
        // A fresh zeroed value is returned, so nothing the failed call may have written gets out.
        return D3DSURFACE_DESC{};
    }
    return desc;
}

bool CD3DSurface::Lock() {
    // Locks do not nest: a second Lock() returns false and leaves the first one in force.
    if (m_Surface == nullptr || IsLocked()) return false;
    D3DLOCKED_RECT locked{};
    const HRESULT hr = m_Surface->LockRect(&locked, nullptr, 0);
    if (FAILED(hr) || locked.pBits == nullptr) {
        LogFailure("CD3DSurface::Lock", "LockRect()", hr);
        return false;
    }
    m_Pitch = locked.Pitch;
    m_Bits = static_cast<uint8_t*>(locked.pBits);
    return true;
}

void CD3DSurface::Unlock() {
    if (m_Surface == nullptr || !IsLocked()) return;
    const HRESULT hr = m_Surface->UnlockRect();
    if (FAILED(hr)) LogFailure("CD3DSurface::Unlock", "UnlockRect()", hr);
    // Cleared even when UnlockRect() fails, so IsLocked() turns false and the old pointer is no
    // longer handed out.
    m_Pitch = 0;
    m_Bits = nullptr;
}

bool CD3DSurface::Attach(IDirect3DSurface8* surface) {
    Release();
    // No AddRef here: the reference passed in becomes this object's own and is given back by
    // Release().
    m_Surface = surface;
    return surface != nullptr;
}

bool CD3DSurface::Create(int width, int height, int format) {
    Release();
    CD3DDevice* device = GetDevice();
    if (device == nullptr || width < 1 || height < 1) return false;
    const D3DFORMAT resolved = format == kBackBufferFormat ? device->GetBackBufferFormat() : D3DFORMAT(format);
    if (Attach(device->CreateSurface(width, height, resolved))) return true;
    // The requested code is tested, not the resolved one, so a back-buffer request gets no second
    // try whatever format it resolved to.
    if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8)
        return Attach(device->CreateSurface(width, height, D3DFMT_A4R4G4B4));
    return false;
}

bool CD3DSurface::CreateDepthStencil(int width, int height, int format) {
    Release();
    CD3DDevice* device = GetDevice();
    if (device == nullptr) return false;
    // Size and format go to the device unchecked and without a fallback; a null result makes
    // Attach return false.
    return Attach(device->CreateStencilSurface(width, height, D3DFORMAT(format)));
}

// A conversion the image and the surface's format have no loop for (an
// image depth other than 15, 16, 24 or 32 bits, or a format outside the ten)
// leaves the surface empty and fails.
template <class Op>
bool CD3DSurface::_FromImage(Graphics2D::IImageFile* image, int format, Op op, bool useColorKey, bool clearFirst) {
    if (image == nullptr || !image->IsOpen()) return false;
    const SIZE size = image->GetSize();
    if (!Create(size.cx, size.cy, format)) return false;
    bool converted = false;
    {
        // The inner block ends the lock before the failure path below releases the surface.
        Graphics2D::CSurfaceLocker lock(this);
        if (lock.IsLocked()) {
            // Clears whole rows including padding: a pitch of 256 and a height of 64 zero 16384
            // bytes.
            if (clearFirst) std::memset(GetBits(), 0, static_cast<size_t>(GetPitch()) * static_cast<size_t>(size.cy));
            const RECT whole{0, 0, size.cx, size.cy};
            // The destination format is read back from the surface, since Create may have fallen
            // back to A4R4G4B4 and the requested format would then describe the wrong pixel size.
            // Both rectangles cover the full image, so the conversion runs at 1:1.
            converted = DispatchBlit(op, GetBits(), image->GetBits(), GetFormat(),
                                     ImageFormatFromBitCount(image->GetBitCount()), nullptr, image->GetAlphaBits(),
                                     useColorKey, useColorKey ? GetColorKey() : 0, size.cx, size.cy, size.cx, size.cy,
                                     GetPitch(), image->GetPitch(), 0, image->GetAlphaPitch(), 0, 0, whole, whole, 255, 0);
            if (!converted) {
                DebugLog("CD3DSurface: no conversion of a %d-bit image into format %d", image->GetBitCount(),
                         GetFormat());
            }
        }
    }
    if (!converted) Release();
    return converted;
}

bool CD3DSurface::CreateFromImage(Graphics2D::IImageFile* image, int format, bool useColorKey) {
    // The keyed operation and the flag go together; without the flag _FromImage passes 0 as the
    // key.
    if (useColorKey) return _FromImage(image, format, ImageToSurfaceKeyed{}, true, false);
    return _FromImage(image, format, ImageToSurface{}, false, false);
}

bool CD3DSurface::CreateAlphaFromImage(Graphics2D::IImageFile* image, int format) {
    // The colour of a mask is black: the image only gives the alpha.
    return _FromImage(image, format, MaskToAlpha{}, false, true);
}

bool CD3DSurface::CopyFrom(CD3DSurface* source, int dx, int dy, int sx, int sy, int width, int height) {
    // Both surfaces must exist already; the copy neither creates nor resizes the destination.
    if (source == nullptr || !IsCreated() || !source->IsCreated()) return false;
    return CopySurfaceRect(m_Surface, source->GetSurface(), dx, dy, sx, sy, width, height);
}

bool CD3DSurface::CopyFromTexture(ID3DTexture* source, int dx, int dy, int sx, int sy, int width, int height) {
    if (source == nullptr || !IsCreated() || !source->IsCreated()) return false;
    // From here on the texture's surface is held, so the result is kept in a variable and
    // ReleaseSurface() runs whether or not the copy succeeds.
    if (!source->AcquireSurface()) return false;
    CD3DSurface* level = source->GetSurfaceObject();
    const bool ok = level != nullptr && level->GetSurface() != nullptr &&
                    CopySurfaceRect(m_Surface, level->GetSurface(), dx, dy, sx, sy, width, height);
    source->ReleaseSurface();
    return ok;
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
