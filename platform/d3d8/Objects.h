// The implementation classes behind the Direct3D 8 interfaces.  Internal to
// platform/d3d8 (tests may read them to check internals).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/d3d8/Format.h"
#include "platform/d3d8/Settings.h"
#include "platform/d3d8/d3d8.h"
#include "platform/os/RefCounted.h"
#include "platform/window/RowSpans.h"

namespace d3d8 {

class Device;

using os::RefCounted;

// What resources share with their device; outlives the device while
// resources remain.
struct DeviceCore {
    std::recursive_mutex mutex;
    Device* device = nullptr;  // null once the device is gone
    int defaultPoolResources = 0;
};

// Zeroed blocks of `bytes` for pictures: from calloc (a large picture then
// lies on fresh pages, zero without a pass over them; the picture loads
// overwrite them anyway), or a block of the same size given back before,
// cleared (a render texture made and released every frame would otherwise
// fault its pages in and have the system clear them each time).
void* TakeZeroedBlock(size_t bytes);
// Gives a block from TakeZeroedBlock back: kept for reuse (a few of
// medium sizes) or freed.
void GiveBackBlock(void* p, size_t bytes) noexcept;

// Memory for pictures from TakeZeroedBlock, its elements left as they came.
template <class T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (void* p = TakeZeroedBlock(n * sizeof(T))) return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, size_t n) noexcept { GiveBackBlock(p, n * sizeof(T)); }
    // Value-initialised elements are the zeros the block came with.
    template <class U>
    void construct(U*) noexcept {}
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const ZeroedAllocator<U>&) const noexcept {
        return true;
    }
};

// Pixel storage shared by surfaces and texture levels.
struct Image {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    const FormatInfo* info = nullptr;  // DescribeFormat(format)
    const RowCodec* codec = nullptr;   // CodecFor(format): colour formats only
    UINT width = 0;
    UINT height = 0;
    INT pitch = 0;
    std::vector<uint8_t, ZeroedAllocator<uint8_t>> bits;
    // Depth formats keep one float a pixel here instead of `bits`.
    std::vector<float> depth;
    // Counts the writes to the pixels (locks, draws and clears into it,
    // copies into it, reallocation); caches of the pixels compare it.
    std::atomic<uint64_t> version{0};
    // A copy of 32-bit texels laid out for bilinear reads (see PairedTexels
    // in Rasterizer.cpp): row y holds T(0, y), T(0, y + 1), T(1, y), T(1, y + 1)
    // ... for rows 0 to height - 2.  Drawing keeps it; `builtAt` is the version
    // it was copied from, `wantedAt` / `wantedBy` the version and draw that
    // first asked for it.
    // The copy is allocated without zeroing (every texel is written) and
    // kept for the next version of the same size.
    struct Paired {
        std::unique_ptr<uint32_t[]> texels;
        size_t size = 0;
        uint64_t builtAt = ~0ull, wantedAt = ~0ull, wantedBy = 0;
    };
    mutable Paired paired;
    // Texel columns x0 to x0 + kColumnStrip - 1 of a 32-bit image, each laid
    // out along a row of `height` texels (column x0 + c from texels + c *
    // height), for reads that walk down a column (ColumnTexels in
    // PixelShader.cpp); `builtAt` is the version they were copied from.
    static constexpr int kColumnStrip = 16;
    struct Columns {
        std::unique_ptr<uint32_t[]> texels;
        size_t size = 0;
        uint64_t builtAt = ~0ull;
        int32_t x0 = -1;
    };
    mutable Columns columns;

    // What the device's own clears and draws know of the pixels.  Each part
    // holds while `version` is still the one it was left at, so any other
    // write (a lock, a copy) makes it unknown:
    // - `fill`: every pixel outside `unfilled` holds the bytes `fill`;
    // - `changed`: every pixel outside it is what the last present showed
    //   (the back buffer's, kept by Present).
    // Read and written under the device's lock.  While the image is locked
    // for writing nothing new becomes known: the lock's writes come unseen.
    static constexpr uint64_t kUnknown = ~0ull;
    struct Known {
        uint64_t fillAt = kUnknown;
        uint32_t fill = 0;
        window::RowSpans unfilled;
        uint64_t changedAt = kUnknown;
        window::RowSpans changed;
    };
    Known known;
    std::atomic<bool> lockedForWriting{false};

    void Touch() { version.fetch_add(1); }
    // Counts a write of the device's own that may change the pixels of
    // `area` (inside the image), keeping what is known.
    void Writing(const RECT& area);
    // The same for a write that leaves every pixel holding `known.fill` as
    // it is (while that is known).
    void WritingUnfilled(const RECT& area);

    void Allocate(D3DFORMAT f, UINT w, UINT h);
    uint8_t* Row(UINT y) { return bits.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch); }
    const uint8_t* Row(UINT y) const {
        return bits.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    }
};

inline RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}
inline bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }
inline bool Equal(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline RECT Bounds(const Image& img) { return RECT{0, 0, static_cast<LONG>(img.width), static_cast<LONG>(img.height)}; }

class Texture;

class Surface final : public RefCounted<IDirect3DSurface8> {
public:
    // A stand-alone surface (image, depth stencil, back buffer).
    Surface(std::shared_ptr<DeviceCore> core, D3DFORMAT format, UINT width, UINT height, D3DPOOL pool,
            DWORD usage);
    // A level of a texture: counted together with its container.
    Surface(Texture* container, std::shared_ptr<DeviceCore> core, D3DFORMAT format, UINT width, UINT height,
            D3DPOOL pool, DWORD usage);
    ~Surface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    Image& image() { return image_; }
    D3DPOOL pool() const { return pool_; }
    DWORD usage() const { return usage_; }
    bool lockable() const;
    bool countsAsDefault() const { return countsAsDefault_; }
    void set_countsAsDefault(bool v) { countsAsDefault_ = v; }

private:
    std::shared_ptr<DeviceCore> core_;
    Texture* container_ = nullptr;
    Image image_;
    D3DPOOL pool_;
    DWORD usage_;
    std::atomic<bool> locked_{false};
    std::atomic<bool> writing_{false};  // locked without D3DLOCK_READONLY
    bool countsAsDefault_ = false;
};

// A texture's levels halve each side (down to 1) from the top one; only the
// top level is sampled.
class Texture final : public RefCounted<IDirect3DTexture8> {
public:
    Texture(std::shared_ptr<DeviceCore> core, D3DFORMAT format, UINT width, UINT height, UINT levels, D3DPOOL pool,
            DWORD usage);
    ~Texture() override;

    HRESULT GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    Surface& level0() { return *levels_.front(); }
    // The levels of a full chain for a top level of width x height.
    static UINT ChainLength(UINT width, UINT height);
    // The bytes of the first `levels` levels.
    static uint64_t Bytes(D3DFORMAT format, UINT width, UINT height, UINT levels);

private:
    Surface* Level(UINT level) { return level < levels_.size() ? levels_[level].get() : nullptr; }

    std::shared_ptr<DeviceCore> core_;
    std::vector<std::unique_ptr<Surface>> levels_;
    D3DPOOL pool_;
    uint64_t bytes_;
};

class VertexBuffer final : public RefCounted<IDirect3DVertexBuffer8> {
public:
    VertexBuffer(std::shared_ptr<DeviceCore> core, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~VertexBuffer() override;

    HRESULT GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    const std::vector<uint8_t>& data() const { return data_; }

private:
    std::shared_ptr<DeviceCore> core_;
    std::vector<uint8_t> data_;
    DWORD usage_;
    DWORD fvf_;
    D3DPOOL pool_;
    std::atomic<bool> locked_{false};
};

class Direct3D final : public RefCounted<IDirect3D8> {
public:
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    UINT GetAdapterModeCount(UINT adapter) override;
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) override;
};

// Whether `format` may be created with `usage` as a resource of `type`.
bool FormatSupported(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE type);

}  // namespace d3d8
