/*
 * Creates, fills, copies and draws one single-level Direct3D 8 texture, and rebuilds it after its
 * device resources were given up. Image pixels reach it through a staging CD3DSurface, which is
 * then copied into level 0, and drawing goes through DrawVerticesAs, which sets the device states,
 * draws and resets them. Operations that may touch the device take the device lock before the
 * texture's own lock and nest freely, so both locks must be re-entrant. Release returns the object
 * to its empty state and runs before any new creation; the loss handlers therefore take their
 * record before it and store it after it.
 */
#include "engine/graphics/D3DTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/DebugLog.h"
#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/ImageFile.h"
#include "engine/pixel/Blit.h"
#include "platform/d3d8/D3DXMath.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

using Thread::CCriticalLock;

namespace {

// The answer becomes the depth argument of IsTextureFormat in Create, which receives the resolved
// format and not the one requested.
bool IsDepthFormat(int format) {
    switch (format) {
    case 70: case 71: case 73: case 75: case 77: case 79: case 80: return true;
    default: return false;
    }
}

// Gives the smallest power of two not below n: 640 becomes 1024, 256 stays 256, and 1 or less
// gives 1.
int NextPowerOfTwo(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

// The text ends with an opened bracket and a label; the closing bracket is added here, so callers
// must leave it off.
void LogHResult(const char* text, HRESULT hr) {
    DebugLog("%s%s]", text, HResultToString(hr).c_str());
}

// Source and destination blend factors of a group (subtract draws with the
// add factors between two inversions of the target).
struct BlendFactors {
    DWORD source, destination;
};
// The default serves both Add and Sub, and the source colour as its own factor gives s*s. For Sub
// the target is inverted before and after: with d = 0.75 and s*s = 0.25, the target goes 0.25,
// then 0.5 after the add, then 0.5 after the second inversion, which is d - s*s.
BlendFactors FactorsOf(TextureBlend blend) {
    switch (blend) {
    case TextureBlend::Alpha: return {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA};
    case TextureBlend::Replace: return {D3DBLEND_SRCALPHA, D3DBLEND_ZERO};
    default: return {D3DBLEND_SRCCOLOR, D3DBLEND_ONE};
    }
}

bool DrawColorQuad(CD3DDevice* device, float left, float top, float right, float bottom, D3DCOLOR argb,
                   BlendFactors factors) {
    if (device == nullptr) return false;
    // Direct3D 8 puts pixel centres at whole coordinates, so screen vertices move back by half a
    // pixel. A rectangle from 0 to 2 spans -0.5 to 1.5 and covers exactly pixels 0 and 1.
    const ColorVertex quad[4] = {{left - 0.5f, top - 0.5f, 0, 1, argb},
                                 {right - 0.5f, top - 0.5f, 0, 1, argb},
                                 {left - 0.5f, bottom - 0.5f, 0, 1, argb},
                                 {right - 0.5f, bottom - 0.5f, 0, 1, argb}};
    device->SetVertexShader(kColorVertexFVF);
    device->EnableAlphaBlend(true);
    // The strip starts top left, top right, bottom left, which is clockwise on the screen, so it
    // survives this culling. A rectangle with only one pair of edges swapped would be culled.
    device->SetRenderState(D3DCULL_CCW);
    device->SetAlphaBlendMode(factors.source, factors.destination);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
    device->SetRenderState(D3DCULL_CCW);
    device->SetVertexShader(0);
    // True means only that there was a device; the results of the calls above are not looked at.
    return true;
}

// Needed after a transform that divides by w: a w of zero gives infinities or NaN, which must not
// reach the vertices.
bool IsFinite(const D3DVECTOR& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The device's lock, then the texture's own (see CD3DDeviceLock): taken by
// every operation that may reach the device or the restore manager.
class CDeviceThenOwnLock {
public:
    explicit CDeviceThenOwnLock(Thread::CCriticalSection& own) : m_Own(own) {}

private:
    // Members are built in declaration order and destroyed in reverse, so this order is the lock
    // order. Swapping the two lines would let two threads take the locks in opposite orders and
    // deadlock.
    CD3DDeviceLock m_Device;
    CCriticalLock m_Own;
};

}  // namespace

D3DVECTOR TransformVector3(D3DVECTOR* v, const D3DMATRIX* m) {
    D3DXVec3TransformCoord(v, v, m);
    return *v;
}

bool DrawFillRect(CD3DDevice* device, float left, float top, float right, float bottom, D3DCOLOR argb) {
    return DrawColorQuad(device, left, top, right, bottom, argb, {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA});
}

// White times (1 - d), plus d times zero, leaves 1 - d in the target, so inverting the same area
// twice brings it back.
bool InvertRect(CD3DDevice* device, float left, float top, float right, float bottom) {
    if (!DrawColorQuad(device, left, top, right, bottom, 0xffffffff, {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO}))
        return false;
    // The inversion's factors are replaced by plain overwriting, so a later draw that needs other
    // factors has to set them itself.
    device->SetAlphaBlendMode(D3DBLEND_ONE, D3DBLEND_ZERO);
    return true;
}

// The viewport is written only on success. A missing target or a failed description also gives
// false, which DrawClipped treats like an empty clip.
bool ClipViewport(CD3DDevice* device, RECT clip, CD3DViewport* viewport) {
    IDirect3DSurface8* target = device->GetRenderTargetSurface();
    if (target == nullptr) return false;
    D3DSURFACE_DESC desc{};
    const HRESULT hr = target->GetDesc(&desc);
    // The surface came with a reference for the caller; dropping it before the result is tested
    // covers the failure path as well.
    target->Release();
    if (FAILED(hr)) return false;
    // On a 640 x 480 target a clip of (-10, 20, 700, 500) becomes (0, 20, 640, 480), giving
    // position (0, 20) and size 640 x 460. Clamping left and top to zero also keeps the casts to
    // DWORD below from wrapping.
    const LONG left = std::max<LONG>(clip.left, 0), top = std::max<LONG>(clip.top, 0);
    const LONG right = std::min<LONG>(clip.right, static_cast<LONG>(desc.Width));
    const LONG bottom = std::min<LONG>(clip.bottom, static_cast<LONG>(desc.Height));
    if (right <= left || bottom <= top) return false;
    const CD3DViewport current = device->GetViewport();
    viewport->SetPosition(static_cast<DWORD>(left), static_cast<DWORD>(top));
    viewport->SetSize(static_cast<DWORD>(right - left), static_cast<DWORD>(bottom - top));
    // Only the area is narrowed; the depth range stays that of the current viewport.
    viewport->SetDepthRange(current.MinZ, current.MaxZ);
    return true;
}

// ---- creation and release ----

CD3DTexture::~CD3DTexture() { CD3DTexture::Release(); }

// The old texture is released before the arguments are checked, so a refused call also leaves the
// object empty. The fallbacks call Create again with one argument changed, and each can happen
// only once because the new value no longer meets its condition.
bool CD3DTexture::Create(int width, int height, int format, int pool, bool renderTarget) {
    CDeviceThenOwnLock lock(m_Lock);
    Release();
    CD3DDevice* device = GetDevice();
    CD3DDeviceCaps* caps = GetDeviceCaps();
    if (device == nullptr || caps == nullptr || width < 1 || height < 1) return false;
    const bool backBuffer = format == kBackBufferFormat;
    // The placeholder is resolved at each creation, so a texture made again after a reset follows
    // the back buffer's format at that time.
    const D3DFORMAT resolved = backBuffer ? device->GetBackBufferFormat() : D3DFORMAT(format);
    if (!caps->IsTextureFormat(resolved, renderTarget, IsDepthFormat(resolved))) {
        // The test looks at the requested format, so a refused back buffer format gets no
        // substitute. A4R4G4B4 lies outside the range, which ends the recursion if it is refused
        // too.
        if (format >= int(D3DFMT_A8R8G8B8) && format <= int(D3DFMT_X1R5G5B5))
            return Create(width, height, D3DFMT_A4R4G4B4, pool, renderTarget);
        DebugLog("%s%d]", SJIS("CD3DTexture::Create() 対応しないテクスチャフォーマット["), format);
        return false;
    }
    // A request for 300 x 200 allocates 512 x 256, or 512 x 512 on a square-only device. The limit
    // below is checked against these sizes, not the requested ones.
    int allocatedWidth = NextPowerOfTwo(width), allocatedHeight = NextPowerOfTwo(height);
    if (caps->IsSquareOnly()) allocatedWidth = allocatedHeight = std::max(allocatedWidth, allocatedHeight);
    const SIZE maximum = caps->GetMaxTextureSize();
    if (allocatedWidth > maximum.cx || allocatedHeight > maximum.cy) {
        DebugLog("%s%d,%d][%s%d,%d]", SJIS("CD3DTexture::Create() テクスチャサイズオーバー [作成サイズ:"), width, height,
                 SJIS("最大サイズ:"), static_cast<int>(maximum.cx), static_cast<int>(maximum.cy));
        return false;
    }
    m_Texture = device->CreateTexture(allocatedWidth, allocatedHeight, 1, resolved, D3DPOOL(pool), renderTarget, false);
    if (m_Texture == nullptr) {
        // The original format value is passed on, not the resolved one, so a back buffer request
        // is still remembered as such.
        if (pool == D3DPOOL_DEFAULT) return Create(width, height, format, D3DPOOL_MANAGED, renderTarget);
        return false;
    }
    // Format, pool and size are read back from the created texture, since the texture coordinates
    // and the software fills depend on the real allocation.
    const D3DSURFACE_DESC desc = GetDesc();
    m_Format = desc.Format;
    m_Pool = desc.Pool;
    m_RenderTarget = renderTarget;
    m_Width = width, m_Height = height;
    m_TextureWidth = static_cast<int>(desc.Width), m_TextureHeight = static_cast<int>(desc.Height);
    m_BackBufferFormat = backBuffer;
    m_ColorKeyFlag = false;
    m_AutoRestoreAtCreation = IsAutoRestore();
    if (m_AutoRestoreAtCreation) RegisterRestore3DResource(this);
    // The allocated size is counted; Release subtracts the same two fields, so they must not
    // change while the texture exists.
    caps->AddTextureMemory(m_TextureWidth, m_TextureHeight);
    return true;
}

// The order matters: unlocking, giving up the level-0 surface and subtracting the memory all need
// m_Texture or the sizes, so the fields are cleared last. On an empty object those steps do
// nothing, but a saved creation record is still wiped.
void CD3DTexture::Release() {
    CDeviceThenOwnLock lock(m_Lock);
    UnregisterRestore3DResource(this);
    Unlock();
    ReleaseSurface();
    if (CD3DDevice* device = GetDevice()) {
        for (DWORD stage = 0; stage < kD3DTextureStages; ++stage) {
            // The device is asked for ID3DTexture pointers, and this class has several bases, so
            // the comparison uses that base's address. Unbinding keeps the device from holding on
            // to a texture that is about to go.
            if (device->GetTexture(stage) == static_cast<ID3DTexture*>(this)) device->SetTexture(stage, nullptr);
        }
    }
    if (m_Texture != nullptr) {
        if (CD3DDeviceCaps* caps = GetDeviceCaps()) caps->SubTextureMemory(m_TextureWidth, m_TextureHeight);
        m_Texture->Release();
    }
    m_Texture = nullptr;
    m_Width = m_Height = m_TextureWidth = m_TextureHeight = 0;
    m_Format = m_Pool = 0;
    m_RenderTarget = m_Locked = m_ColorKeyFlag = m_SurfaceAcquired = m_BackBufferFormat = m_Mask = false;
    m_Pitch = 0;
    m_Bits = nullptr;
    m_FileName.clear();
    // This is why the loss handlers assign m_Info only after calling Release.
    m_Info.Reset();
}

// The picture is converted into the staging surface before the locks are
// taken, so a loader thread converting it holds up no drawing; the texture
// is then released, made and filled in one hold of both locks.
template <class MakeSurface, class Mark>
bool CD3DTexture::_CreateFrom(Graphics2D::IImageFile* image, int format, int pool, MakeSurface make, Mark mark) {
    const bool open = image != nullptr && image->IsOpen();
    CD3DSurface staging;
    // The staging surface does the keying, so it has to know this texture's colour key before it
    // converts the image.
    staging.SetColorKey(GetColorKey());
    const bool staged = open && GetDevice() != nullptr && make(staging);
    CDeviceThenOwnLock lock(m_Lock);
    Release();
    if (GetDevice() == nullptr || !open) return false;
    const SIZE size = image->GetSize();
    // Only the picture's own area is copied, to the top left corner. For 300 x 200 in a 512 x 256
    // allocation the rest is not written here.
    if (!staged || !Create(size.cx, size.cy, format, pool, false) ||
        !CopyFromSurface(&staging, 0, 0, 0, 0, size.cx, size.cy)) {
        Release();
        return false;
    }
    // The name and the mark are set last because Create calls Release, which clears them. With a
    // name kept, a later re-creation loads the file again instead of making a blank texture.
    m_FileName = image->GetFileName();
    mark();
    return true;
}

// The key flag is used twice: for the staging conversion now, and in the creation record so that a
// reload is keyed the same way.
bool CD3DTexture::CreateFromImage(Graphics2D::IImageFile* image, int format, int pool, bool useColorKey) {
    return _CreateFrom(
        image, format, pool, [&](CD3DSurface& s) { return s.CreateFromImage(image, format, useColorKey); },
        [&] { m_ColorKeyFlag = useColorKey; });
}

// Setting m_Mask makes _Recreate choose LoadNoKey, so the reloaded file is turned into alpha
// again.
bool CD3DTexture::CreateFromImageNoKey(Graphics2D::IImageFile* image, int format, int pool) {
    return _CreateFrom(
        image, format, pool, [&](CD3DSurface& s) { return s.CreateAlphaFromImage(image, format); },
        [&] { m_Mask = true; });
}

// No lock spans the load: the file is read while drawing goes on, and the
// creation takes the locks itself.
template <class CreateFn>
bool CD3DTexture::_LoadWith(const std::string& fileName, CreateFn create) {
    // The old texture goes before the file is opened, so a missing file leaves the object empty.
    // Until the new one is ready, draws from other threads return false.
    Release();
    if (GetDevice() == nullptr) return false;
    Graphics2D::CImageFile image;
    if (image.Open(fileName) && create(&image)) return true;
    Release();
    return false;
}

bool CD3DTexture::Load(const std::string& fileName, int format, int pool, bool useColorKey) {
    return _LoadWith(fileName, [&](Graphics2D::IImageFile* image) {
        return CreateFromImage(image, format, pool, useColorKey);
    });
}

bool CD3DTexture::LoadNoKey(const std::string& fileName, int format, int pool) {
    return _LoadWith(fileName, [&](Graphics2D::IImageFile* image) { return CreateFromImageNoKey(image, format, pool); });
}

// ---- queries ----

bool CD3DTexture::IsCreated() {
    return _Locked([&] { return m_Texture != nullptr; });
}
SIZE CD3DTexture::GetSize() {
    return _Locked([&] { return SIZE{m_Width, m_Height}; });
}
// This is the format the device really gave, also when the back buffer's format was requested.
int CD3DTexture::GetFormat() {
    return _Locked([&] { return m_Format; });
}
SIZE CD3DTexture::GetTextureSize() {
    return _Locked([&] { return SIZE{m_TextureWidth, m_TextureHeight}; });
}
int CD3DTexture::GetPool() {
    return _Locked([&] { return m_Pool; });
}
bool CD3DTexture::IsRenderTarget() {
    return _Locked([&] { return m_RenderTarget; });
}
// No reference is added for the caller, so the pointer must not be used past the next Release.
IDirect3DTexture8* CD3DTexture::GetD3DTexture() {
    return _Locked([&] { return m_Texture; });
}
bool CD3DTexture::IsLocked() {
    return _Locked([&] { return m_Locked && m_Bits != nullptr; });
}
bool CD3DTexture::IsSurfaceAcquired() {
    return _Locked([&] { return m_SurfaceAcquired; });
}
std::string CD3DTexture::GetFileName() {
    return _Locked([&] { return m_FileName; });
}

// Without a texture, or when the query fails, the description comes back zeroed.
D3DSURFACE_DESC CD3DTexture::GetDesc() {
    CCriticalLock lock(m_Lock);
    D3DSURFACE_DESC desc{};
    if (m_Texture == nullptr) return desc;
    const HRESULT hr = m_Texture->GetLevelDesc(0, &desc);
    if (FAILED(hr)) {
        LogHResult(SJIS("CD3DTexture::GetDesc() GetLevelDesc()に失敗[APIReturnValue:"), hr);
        return D3DSURFACE_DESC{};
    }
    return desc;
}

IDirect3DSurface8* CD3DTexture::GetSurface() {
    CCriticalLock lock(m_Lock);
    if (m_Texture == nullptr) return nullptr;
    IDirect3DSurface8* surface = nullptr;
    const HRESULT hr = m_Texture->GetSurfaceLevel(0, &surface);
    if (SUCCEEDED(hr)) return surface;
    LogHResult(SJIS("CD3DTexture::GetSurface() GetSurfaceLevel()に失敗[APIReturnValue:"), hr);
    if (surface != nullptr) surface->Release();
    return nullptr;
}

// ---- lock and level-0 surface ----

bool CD3DTexture::Lock() {
    CCriticalLock lock(m_Lock);
    // Locks do not nest: a second call fails and leaves the first lock's pointer and pitch in
    // place.
    if (m_Texture == nullptr || m_Locked) return false;
    D3DLOCKED_RECT locked{};
    const HRESULT hr = m_Texture->LockRect(0, &locked, nullptr, 0);
    if (FAILED(hr)) {
        DebugLog("%s%d]", SJIS("CD3DTexture::Lock() LockRect()に失敗[APIReturnValue："), static_cast<int>(hr));
        return false;
    }
    m_Locked = true;
    m_Pitch = locked.Pitch;
    m_Bits = static_cast<uint8_t*>(locked.pBits);
    return true;
}

// May be called without a lock, as Release does. The state is cleared even if the device reports a
// failure, so GetBits gives null afterwards.
void CD3DTexture::Unlock() {
    CCriticalLock lock(m_Lock);
    if (m_Texture != nullptr && m_Locked) {
        const HRESULT hr = m_Texture->UnlockRect(0);
        if (FAILED(hr))
            DebugLog("%s%d]", SJIS("CD3DTexture::Unlock() UnlockRect()に失敗[APIReturnValue："), static_cast<int>(hr));
    }
    m_Locked = false;
    m_Pitch = 0;
    m_Bits = nullptr;
}

uint8_t* CD3DTexture::GetBits() {
    return _Locked([&] { return IsLocked() ? m_Bits : nullptr; });
}
// The pitch is the distance in bytes from one row to the next and can be larger than the width in
// bytes, so rows must be stepped by it.
int CD3DTexture::GetPitch() {
    return _Locked([&] { return IsLocked() ? m_Pitch : 0; });
}

// There is one holder at a time. While a caller keeps the surface, the copies into this texture
// fail too, because they acquire it themselves.
bool CD3DTexture::AcquireSurface() {
    CCriticalLock lock(m_Lock);
    if (m_Texture == nullptr || m_SurfaceAcquired) return false;
    if (!m_Surface.Attach(GetSurface())) return false;
    m_SurfaceAcquired = true;
    return true;
}

bool CD3DTexture::ReleaseSurface() {
    CCriticalLock lock(m_Lock);
    if (m_Texture == nullptr || !m_SurfaceAcquired) return false;
    m_Surface.Release();
    m_SurfaceAcquired = false;
    return true;
}

// ---- fills ----

bool CD3DTexture::Clear() {
    CDeviceThenOwnLock lock(m_Lock);
    if (m_Texture == nullptr) return false;
    // The default pool takes the staging path through Fill; the memset below needs a lock.
    if (m_Pool == D3DPOOL_DEFAULT) return Fill(0);
    Graphics2D::CSurfaceLocker locker(this);
    if (!locker.IsLocked()) return false;
    // Pitch times allocated height clears the whole level including row padding: a pitch of 1024
    // and 256 rows make 262144 bytes.
    std::memset(m_Bits, 0, static_cast<size_t>(m_Pitch) * static_cast<size_t>(m_TextureHeight));
    return true;
}

bool CD3DTexture::Fill(uint32_t colour) {
    CDeviceThenOwnLock lock(m_Lock);
    return FillRect(colour, RECT{0, 0, m_TextureWidth, m_TextureHeight});
}

bool CD3DTexture::FillRect(uint32_t colour, RECT rect) {
    CDeviceThenOwnLock lock(m_Lock);
    if (m_Texture == nullptr) return false;
    // The rectangle is cut to the allocation before any pixel is written: (-8, 0, 40, 300) on 64 x
    // 256 becomes (0, 0, 40, 256).
    rect = RECT{std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0), std::min<LONG>(rect.right, m_TextureWidth),
                std::min<LONG>(rect.bottom, m_TextureHeight)};
    // Nothing left to fill counts as success, but only once a texture exists.
    if (IsRectEmpty(rect)) return true;
    if (m_Pool == D3DPOOL_DEFAULT) return _FillDefaultPool(colour, rect);
    Graphics2D::CSurfaceLocker locker(this);
    if (!locker.IsLocked()) return false;
    // The colour is handed over as a single A8R8G8B8 pixel, and DispatchBlit gets m_Format as the
    // destination format, so callers always pass ARGB.
    const CPixelA8R8G8B8 source = CPixelA8R8G8B8::FromArgb(colour);
    return DispatchBlit(Graphics::FillRect{}, m_Bits, reinterpret_cast<const uint8_t*>(&source), m_Format,
                        PixelFormat::A8R8G8B8, nullptr, nullptr, false, 0, m_TextureWidth, m_TextureHeight,
                        m_TextureWidth, m_TextureHeight, m_Pitch, 0, 0, 0, rect.left, rect.top, rect, rect, 255, 0);
}

// Default-pool textures cannot be locked: fill a staging surface and copy it in.
bool CD3DTexture::_FillDefaultPool(uint32_t colour, RECT rect) {
    // Expects a rectangle already clipped and not empty, as FillRect passes it. The staging
    // surface has only that size, and uses m_Format because the device copy needs equal formats.
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    CD3DSurface staging;
    return staging.Create(width, height, m_Format) && staging.FillRect(colour, RECT{0, 0, width, height}) &&
           CopyFromSurface(&staging, rect.left, rect.top, 0, 0, width, height);
}

// ---- copies ----

template <class Source, class F>
bool CD3DTexture::_CopyIntoLevel(Source* source, F copy) {
    CDeviceThenOwnLock lock(m_Lock);
    if (source == nullptr || m_Texture == nullptr || !source->IsCreated()) return false;
    if (!AcquireSurface()) return false;
    const bool ok = copy();
    // Runs after a failed copy as well; otherwise the surface would stay acquired and later copies
    // would be refused.
    ReleaseSurface();
    return ok;
}

bool CD3DTexture::CopyFromSurface(CD3DSurface* source, int dx, int dy, int sx, int sy, int width, int height) {
    return _CopyIntoLevel(source, [&] { return m_Surface.CopyFrom(source, dx, dy, sx, sy, width, height); });
}

bool CD3DTexture::CopyFromTexture(ID3DTexture* source, int dx, int dy, int sx, int sy, int width, int height) {
    return _CopyIntoLevel(source, [&] { return m_Surface.CopyFromTexture(source, dx, dy, sx, sy, width, height); });
}

// The software conversion runs without the locks, so a loader thread
// converting holds up no drawing; the format is read and the device copy
// made under them (a restore in between makes the copy fail, not hang).
bool CD3DTexture::CopyFromImage(Graphics2D::ISurface* source, int dx, int dy, int sx, int sy, int width, int height) {
    if (source == nullptr || !source->IsCreated()) return false;
    int format = 0;
    {
        // This scope ends the locks before the conversion starts. The texture may vanish in the
        // meantime, so CopyFromSurface checks it again.
        CDeviceThenOwnLock lock(m_Lock);
        if (m_Texture == nullptr) return false;
        format = m_Format;
    }
    CD3DSurface staging;
    // The source region lands at (0, 0) of a surface of just that size: sx = 16 and width = 32
    // read columns 16 to 47. The first step that fails ends the chain.
    return staging.Create(width, height, format) &&
           staging.ConvertBlit(source, 0, 0, RECT{sx, sy, sx + width, sy + height}, 255) &&
           CopyFromSurface(&staging, dx, dy, 0, 0, width, height);
}

// ---- device loss ----

CTextureCreateInfo CD3DTexture::_Record(bool onLoss) {
    // Must run before Release clears the fields. It keeps the requested size, which Create rounds
    // up again, and sets exactly one of the two saved flags.
    CTextureCreateInfo info;
    info.m_SavedOnDeviceLoss = onLoss;
    info.m_SavedByOwner = !onLoss;
    info.m_Width = m_Width, info.m_Height = m_Height;
    info.m_Format = m_BackBufferFormat ? kBackBufferFormat : m_Format;
    info.m_Pool = m_Pool;
    info.m_RenderTarget = m_RenderTarget;
    info.m_AutoRestore = m_AutoRestoreAtCreation;
    info.m_ColorKey = m_ColorKeyFlag;
    info.m_FileName = m_FileName;
    info.m_Mask = m_Mask;
    return info;
}

void CD3DTexture::_Recreate(const CTextureCreateInfo& saved) {
    // The argument is m_Info itself, which Release resets, so it is copied first. The record is
    // used up by this, even when the creation that follows fails.
    const CTextureCreateInfo info = saved;
    Release();
    // Without a file name only the size, format, pool and target use return; the pixels have to be
    // supplied again. Files are reloaded with the caller's locks still held.
    if (info.m_FileName.empty()) Create(info.m_Width, info.m_Height, info.m_Format, info.m_Pool, info.m_RenderTarget);
    else if (info.m_Mask) LoadNoKey(info.m_FileName, info.m_Format, info.m_Pool);
    else Load(info.m_FileName, info.m_Format, info.m_Pool, info.m_ColorKey);
}

void CD3DTexture::OnLostDevice() {
    CDeviceThenOwnLock lock(m_Lock);
    if (m_Texture == nullptr) return;  // a saved record stays as it is
    const CTextureCreateInfo info = _Record(true);
    Release();
    m_Info = info;
}

// Marks the record as the owner's, so OnResetDevice passes over it and only RestoreSaved brings
// the texture back.
void CD3DTexture::SaveAndRelease() {
    CDeviceThenOwnLock lock(m_Lock);
    if (m_Texture == nullptr) return;
    const CTextureCreateInfo info = _Record(false);
    Release();
    m_Info = info;
}

void CD3DTexture::OnResetDevice() {
    CDeviceThenOwnLock lock(m_Lock);
    if (m_Info.m_SavedOnDeviceLoss && !m_Info.m_SavedByOwner) _Recreate(m_Info);
}

void CD3DTexture::RestoreSaved() {
    CDeviceThenOwnLock lock(m_Lock);
    if (m_Info.m_SavedByOwner) _Recreate(m_Info);
}

bool CD3DTexture::Restore() {
    OnResetDevice();
    return true;
}

// Unlike a loss, this keeps no record, and one already saved is dropped as well.
void CD3DTexture::OnDestroyDevice() { Release(); }

// ---- drawing ----

namespace {

// The corners of the plain quad dst <- src (texels of a texture aw x ah
// allocated) in strip order: top left, top right, bottom left, bottom right.
void QuadCorners(FloatRect dst, FloatRect src, float aw, float ah, D3DCOLOR colour, TextureVertex* quad) {
    // Texels are divided by the allocated size, not the picture size: in a 512 wide allocation a
    // right edge of 300 gives u = 0.586.
    const float lu = src.left / aw, tv = src.top / ah, ru = src.right / aw, bv = src.bottom / ah;
    quad[0] = TextureVertex{dst.left - 0.5f, dst.top - 0.5f, 0, 1, colour, lu, tv};
    quad[1] = TextureVertex{dst.right - 0.5f, dst.top - 0.5f, 0, 1, colour, ru, tv};
    quad[2] = TextureVertex{dst.left - 0.5f, dst.bottom - 0.5f, 0, 1, colour, lu, bv};
    quad[3] = TextureVertex{dst.right - 0.5f, dst.bottom - 0.5f, 0, 1, colour, ru, bv};
}

}  // namespace

bool CD3DTexture::DrawQuad(TextureBlend blend, FloatRect dst, FloatRect src, D3DCOLOR colour) {
    CDeviceThenOwnLock lock(m_Lock);
    if (m_Texture == nullptr) return false;
    TextureVertex quad[4];
    QuadCorners(dst, src, static_cast<float>(m_TextureWidth), static_cast<float>(m_TextureHeight), colour, quad);
    return DrawVerticesAs(blend, quad, sizeof(TextureVertex), kTextureVertexFVF, D3DPT_TRIANGLESTRIP, 2);
}

bool CD3DTexture::DrawQuads(TextureBlend blend, const FloatRect* dst, const FloatRect* src, int count,
                            D3DCOLOR colour) {
    // The strip's two triangles (0, 1, 2) and (2, 1, 3), as the device takes
    // the second from the strip: the same vertices in the same order.
    constexpr int kQuads = 64, kOrder[6] = {0, 1, 2, 2, 1, 3};
    CDeviceThenOwnLock lock(m_Lock);
    if (m_Texture == nullptr) return false;
    bool ok = true;
    // A subtraction inverts the screen around each quad.
    if (blend == TextureBlend::Sub) {
        // The draw stands before the && so that a failure does not stop the remaining quads. Each
        // one costs two inversions of the whole screen.
        for (int i = 0; i < count; ++i) ok = DrawQuad(blend, dst[i], src[i], colour) && ok;
        return ok;
    }
    const float aw = static_cast<float>(m_TextureWidth), ah = static_cast<float>(m_TextureHeight);
    TextureVertex list[6 * kQuads];
    for (int done = 0; done < count; done += kQuads) {
        // A count of 150 goes out as 64, 64 and 22 quads, the last batch being 44 triangles. A
        // count of zero draws nothing and gives true.
        const int n = std::min(kQuads, count - done);
        for (int i = 0; i < n; ++i) {
            TextureVertex quad[4];
            QuadCorners(dst[done + i], src[done + i], aw, ah, colour, quad);
            for (int k = 0; k < 6; ++k) list[6 * i + k] = quad[kOrder[k]];
        }
        ok = DrawVerticesAs(blend, list, sizeof(TextureVertex), kTextureVertexFVF, D3DPT_TRIANGLELIST,
                            static_cast<UINT>(2 * n)) &&
             ok;
    }
    return ok;
}

bool ProjectCorners(const D3DMATRIX* m, FloatRect dst, float cx, float cy, ProjectedCorner out[4]) {
    if (m == nullptr) return false;
    // A centre of (160, 120) gives a focal length of 1120. The negated comparison below turns away
    // NaN as well as zero and negative values.
    const float focal = 7.0f * std::max(cx, cy);
    if (!(focal > 0.0f)) return false;
    D3DVECTOR centre{cx, cy, 0};
    TransformVector3(&centre, m);
    if (!IsFinite(centre)) return false;
    const float xs[4] = {dst.left, dst.right, dst.left, dst.right}, ys[4] = {dst.top, dst.top, dst.bottom, dst.bottom};
    for (int i = 0; i < 4; ++i) {
        D3DVECTOR q{xs[i], ys[i], 0};
        TransformVector3(&q, m);
        const float depth = q.z + focal;
        // A corner at or behind the eye has no projection.
        if (!IsFinite(q) || !(depth > 0.0f)) return false;
        // With focal 1120 and q.z = 1120 the depth is 2240 and s is 0.5: a corner at x = 260
        // around a centre at 160 lands at 160 + 50 - 0.5 = 209.5. At q.z = 0, s is 1 and the
        // distance stays. Passing s as rhw makes the texture follow the perspective. On failure,
        // out may be partly filled.
        const float s = focal / depth;
        out[i] = ProjectedCorner{centre.x + s * (q.x - centre.x) - 0.5f, centre.y + s * (q.y - centre.y) - 0.5f,
                                 1.0f / s, s};
    }
    return true;
}

bool CD3DTexture::DrawPerspective(TextureBlend blend, const D3DMATRIX* m, FloatRect dst, FloatRect src,
                                  D3DCOLOR colour, float cx, float cy) {
    CDeviceThenOwnLock lock(m_Lock);
    if (m_Texture == nullptr) return false;
    ProjectedCorner corners[4];
    if (!ProjectCorners(m, dst, cx, cy, corners)) return false;
    const float aw = static_cast<float>(m_TextureWidth), ah = static_cast<float>(m_TextureHeight);
    // These follow the corner order of ProjectCorners; a different order would twist the picture.
    // The half-pixel shift is already in the corners.
    const float us[4] = {src.left / aw, src.right / aw, src.left / aw, src.right / aw};
    const float vs[4] = {src.top / ah, src.top / ah, src.bottom / ah, src.bottom / ah};
    TextureVertex quad[4];
    for (int i = 0; i < 4; ++i) {
        const ProjectedCorner& c = corners[i];
        quad[i] = TextureVertex{c.x, c.y, c.z, c.rhw, colour, us[i], vs[i]};
    }
    return DrawVerticesAs(blend, quad, sizeof(TextureVertex), kTextureVertexFVF, D3DPT_TRIANGLESTRIP, 2);
}

// Every state is set whatever the calls before it gave (the device wrapper
// logs a refusal); the draw follows in any case.
void CD3DTexture::_SetStates(CD3DDevice* device, TextureBlend blend, DWORD fvf) {
    const BlendFactors factors = FactorsOf(blend);
    device->SetTexture(0, this);
    device->SetVertexShader(fvf);
    device->EnableAlphaBlend(true);
    // Clamping keeps filtering at the edges from picking up texels of the opposite side.
    device->SetTextureAddressMode(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    // A matrix can mirror or turn a quad so that its corners run the other way; with culling on,
    // it would disappear.
    device->SetRenderState(D3DCULL_NONE);
    device->SetAlphaBlendMode(factors.source, factors.destination);
    // At stage 0 the current colour is the vertex diffuse, so both colour and alpha come out as
    // texel times vertex colour.
    device->SetTextureColorBlendMode(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
    device->SetTextureAlphaBlendMode(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
}

void CD3DTexture::_ResetStates(CD3DDevice* device) {
    device->SetRenderState(D3DCULL_CCW);
    device->SetVertexShader(0);
    // Unbinding also keeps this texture off the untextured quads, such as the closing inversion of
    // a subtraction.
    device->SetTexture(0, nullptr);
}

bool CD3DTexture::DrawVerticesAs(TextureBlend blend, const void* vertices, UINT stride, DWORD fvf,
                                 D3DPRIMITIVETYPE type, UINT count) {
    CDeviceThenOwnLock lock(m_Lock);
    if (m_Texture == nullptr) return false;
    CD3DDevice* device = GetDevice();
    if (device == nullptr) return false;
    const SIZE screen = device->GetScreenSize();
    const bool subtract = blend == TextureBlend::Sub;
    // Has to come before _SetStates, because the inversion sets its own vertex format, culling and
    // blend factors.
    if (subtract) InvertRect(device, 0, 0, static_cast<float>(screen.cx), static_cast<float>(screen.cy));
    _SetStates(device, blend, fvf);
    device->DrawPrimitiveUP(type, count, vertices, stride);
    _ResetStates(device);
    if (subtract) InvertRect(device, 0, 0, static_cast<float>(screen.cx), static_cast<float>(screen.cy));
    // Reports that a texture and a device were there, not that the device accepted the draw.
    return true;
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
