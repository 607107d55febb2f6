/*
 * Holds the pixels and vertices of the device's resources in ordinary heap memory and answers the
 * Direct3D calls on them. A texture owns one surface per mip level and passes locks down to them,
 * while the levels pass reference counts up, so the chain lives and dies as one object. Writes to
 * an image raise its version, and the known regions stay usable just while their stamps keep up
 * with it. Default-pool objects are counted in the shared DeviceCore under its mutex, and blocks
 * of render-texture size are recycled through a process-wide cache.
 */
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/d3d8/Device.h"
#include "platform/os/VideoMemory.h"

namespace d3d8 {
namespace {

// The resource shares the core, which can hold a null device; the caller then gets an error and a
// null pointer. The lock spans both the read and the AddRef, so code that changes core->device
// under the same mutex cannot slip in between.
HRESULT DeviceOf(const std::shared_ptr<DeviceCore>& core, IDirect3DDevice8** device) {
    if (device == nullptr) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(core->mutex);
    *device = core->device;
    if (*device == nullptr) return D3DERR_INVALIDCALL;
    (*device)->AddRef();
    return D3D_OK;
}

// The mutex is recursive, so this may run on a thread that already holds the device lock.
void CountDefault(const std::shared_ptr<DeviceCore>& core, int delta) {
    std::lock_guard<std::recursive_mutex> lock(core->mutex);
    core->defaultPoolResources += delta;
}

// Right and bottom are exclusive and an empty rectangle fails. The sign tests come first, so right
// and bottom are known to be positive when they are cast to UINT. In a 256x256 image {0, 0, 256,
// 256} passes and {10, 10, 10, 20} does not.
bool InsideImage(const Image& img, const RECT& r) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<UINT>(r.right) <= img.width && static_cast<UINT>(r.bottom) <= img.height;
}

// Blocks given back for reuse: the sizes a render texture of a frame has
// (from 64 KiB to 4 MiB), at most kKeptBlocks of them and kKeptBytes in
// all, the oldest freed first.  Smaller blocks come from the heap anyway,
// larger ones are pictures better left on fresh pages.
constexpr size_t kKeptLeast = size_t{64} << 10, kKeptMost = size_t{4} << 20;
// Four blocks of the largest size fill this, so above 2 MiB per block the byte limit is reached
// before the count of eight.
constexpr size_t kKeptBytes = size_t{16} << 20;
constexpr int kKeptBlocks = 8;

// Entries 0 to count - 1 are in use, packed in order of age, and bytes is the sum of their sizes.
// Take and Keep lock the mutex themselves.
struct KeptBlocks {
    std::mutex mutex;
    void* blocks[kKeptBlocks] = {};
    size_t sizes[kKeptBlocks] = {};
    int count = 0;  // blocks[0] the oldest
    size_t bytes = 0;

    // The newest block of `size` taken out, else null.
    void* Take(size_t size) {
        std::lock_guard<std::mutex> lock(mutex);
        for (int i = count - 1; i >= 0; --i) {
            if (sizes[i] != size) continue;
            void* p = blocks[i];
            Drop(i);
            return p;
        }
        return nullptr;
    }
    // Keeps p, freeing the oldest blocks to make room.
    void Keep(void* p, size_t size) {
        std::lock_guard<std::mutex> lock(mutex);
        // Keepable sizes are at most 4 MiB, so an empty cache has room and the loop ends. With
        // four 4 MiB blocks held, a new one of 64 KiB frees the oldest and leaves 12 MiB plus 64
        // KiB.
        while (count > 0 && (count == kKeptBlocks || bytes + size > kKeptBytes)) {
            std::free(blocks[0]);
            Drop(0);
        }
        blocks[count] = p;
        sizes[count++] = size;
        bytes += size;
    }
    // Forgets entry i without freeing it: the caller has already freed the block or is about to
    // hand it out. Shifting the younger entries down keeps the order of age. The mutex must be
    // held by the caller and is not recursive, so Drop must not lock it.
    void Drop(int i) {
        bytes -= sizes[i];
        for (int k = i; k + 1 < count; ++k) {
            blocks[k] = blocks[k + 1];
            sizes[k] = sizes[k + 1];
        }
        --count;
    }
};

// Never destroyed: images may be freed while statics are.
KeptBlocks& Kept() {
    static KeptBlocks* kept = new KeptBlocks;
    return *kept;
}

bool Keepable(size_t bytes) { return bytes >= kKeptLeast && bytes <= kKeptMost; }

}  // namespace

// A recycled block still has its former contents and is cleared here, while calloc delivers zeroed
// memory itself. The result is null if calloc fails.
void* TakeZeroedBlock(size_t bytes) {
    if (Keepable(bytes)) {
        if (void* p = Kept().Take(bytes)) return std::memset(p, 0, bytes);
    }
    return std::calloc(bytes, 1);
}

// bytes must be the size the block was taken with, since a later Take hands it out under that
// size; too large a value would let the next owner run past its end. Null goes on to free, which
// ignores it.
void GiveBackBlock(void* p, size_t bytes) noexcept {
    if (p != nullptr && Keepable(bytes)) {
        Kept().Keep(p, bytes);
        return;
    }
    std::free(p);
}

// ---- Image -------------------------------------------------------------------

void Image::Allocate(D3DFORMAT f, UINT w, UINT h) {
    Touch();
    format = f;
    width = w;
    height = h;
    const FormatInfo& info = DescribeFormat(f);
    this->info = &info;
    codec = CodecFor(f);
    // Depth is stored as one float per pixel, starting at 1.0, and bits is left alone. The pitch
    // follows from the format's size, not from the float array.
    if (info.depth) {
        pitch = static_cast<INT>(w * info.bytes);
        depth.assign(static_cast<size_t>(w) * h, 1.0f);
        return;
    }
    // Rows start on 4-byte boundaries.  The bilinear kernels may read (and
    // weigh by 0) one texel past the last; a line of padding keeps that inside.
    pitch = static_cast<INT>((w * info.bytes + 3) & ~3u);
    // A new block rather than the old one cleared: see ZeroedAllocator.
    bits = decltype(bits)(static_cast<size_t>(pitch) * h + 64);
}

// A stamp equal to the version means that its region accounts for every write so far. Only then is
// the area added and the stamp moved along; otherwise it stays behind and the region remains
// stale. With the version at 7, a changedAt of 7 becomes 8, while one of 5 stays 5.
void Image::Writing(const RECT& area) {
    const uint64_t before = version.fetch_add(1);
    if (known.fillAt == before) {
        known.unfilled.Add(area);
        known.fillAt = before + 1;
    }
    if (known.changedAt == before) {
        known.changed.Add(area);
        known.changedAt = before + 1;
    }
}

// Unlike Writing, this leaves the unfilled region as it is: the write must not disturb pixels that
// still hold the fill. The changed region is therefore extended from the unfilled region and the
// area together, not by the whole area.
void Image::WritingUnfilled(const RECT& area) {
    const uint64_t before = version.fetch_add(1);
    if (known.fillAt != before) {
        // Without a known fill nothing else is known either.
        known.changedAt = kUnknown;
        return;
    }
    known.fillAt = before + 1;
    if (known.changedAt == before) {
        known.changed.Add(known.unfilled, area);
        known.changedAt = before + 1;
    }
}

// ---- Surface -----------------------------------------------------------------

Surface::Surface(std::shared_ptr<DeviceCore> core, D3DFORMAT format, UINT width, UINT height, D3DPOOL pool,
                 DWORD usage)
    : core_(std::move(core)), pool_(pool), usage_(usage) {
    image_.Allocate(format, width, height);
}

Surface::Surface(Texture* container, std::shared_ptr<DeviceCore> core, D3DFORMAT format, UINT width, UINT height,
                 D3DPOOL pool, DWORD usage)
    : Surface(std::move(core), format, width, height, pool, usage) {
    // A plain pointer without a reference: the texture owns this surface, and a counted reference
    // back would keep both alive for good.
    container_ = container;
}

Surface::~Surface() {
    // The constructors above add nothing to the count, so whoever sets countsAsDefault_ must also
    // have added the 1 taken off here.
    if (countsAsDefault_) CountDefault(core_, -1);
}

ULONG Surface::AddRef() {
    if (container_ != nullptr) return container_->AddRef();
    return RefCounted::AddRef();
}

// The last release through a level destroys the texture and this surface with it, so no member may
// be used after the call.
ULONG Surface::Release() {
    if (container_ != nullptr) return container_->Release();
    return RefCounted::Release();
}

HRESULT Surface::GetDevice(IDirect3DDevice8** device) { return DeviceOf(core_, device); }

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    // The size reported leaves out row padding: 5x4 texels of 2 bytes give 40, although the rows
    // take 4 * 12 = 48.
    const FormatInfo& f = DescribeFormat(image_.format);
    *desc = D3DSURFACE_DESC{image_.format,  D3DRTYPE_SURFACE,      usage_,       pool_,
                            static_cast<UINT>(image_.width * image_.height * f.bytes), D3DMULTISAMPLE_NONE,
                            image_.width,   image_.height};
    return D3D_OK;
}

bool Surface::lockable() const {
    // A depth image has no bits to hand out.
    if (DescribeFormat(image_.format).depth) return false;
    if (pool_ != D3DPOOL_DEFAULT) return true;
    // The back buffer is the one default-pool surface that can be locked.
    return container_ == nullptr && (usage_ & D3DUSAGE_RENDERTARGET);
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (locked == nullptr || !lockable()) return D3DERR_INVALIDCALL;
    const RECT whole{0, 0, static_cast<LONG>(image_.width), static_cast<LONG>(image_.height)};
    const RECT r = rect != nullptr ? *rect : whole;
    if (!InsideImage(image_, r)) return D3DERR_INVALIDCALL;
    bool expected = false;
    // One lock at a time, even for separate rectangles. The flag is taken after the other checks,
    // so a refused call leaves the surface unlocked and its image unmarked.
    if (!locked_.compare_exchange_strong(expected, true)) return D3DERR_INVALIDCALL;
    // The caller writes from now until UnlockRect, which counts once more.
    writing_ = !(flags & D3DLOCK_READONLY);
    image_.lockedForWriting = writing_.load();
    if (writing_) image_.Touch();
    const FormatInfo& f = DescribeFormat(image_.format);
    locked->Pitch = image_.pitch;
    // Points at the rectangle's first pixel, while Pitch remains that of the whole image. With
    // left 10, top 2 and 2 bytes a pixel, this is 20 bytes into row 2.
    locked->pBits = image_.Row(static_cast<UINT>(r.top)) + static_cast<size_t>(r.left) * f.bytes;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    if (!locked_.load()) return D3DERR_INVALIDCALL;
    // Whoever read the image during the lock may have seen half-written pixels, so it is touched
    // again now that writing has ended.
    if (writing_) image_.Touch();
    image_.lockedForWriting = false;
    bool expected = true;
    // The flag falls last: were it cleared earlier, another thread could lock the surface and have
    // its lockedForWriting mark wiped. Of two simultaneous unlocks one succeeds.
    return locked_.compare_exchange_strong(expected, false) ? D3D_OK : D3DERR_INVALIDCALL;
}

// ---- Texture -----------------------------------------------------------------

namespace {

// Each side halves on its own and stops at 1: level 5 of a 64x16 texture is 2x1.
UINT LevelSide(UINT side, UINT level) { return std::max(1u, side >> level); }

}  // namespace

// The longer side decides: 256x64 has 9 levels, and a side of 100 has 7 (100, 50, 25, 12, 6, 3,
// 1).
UINT Texture::ChainLength(UINT width, UINT height) { return static_cast<UINT>(std::bit_width(std::max(width, height))); }

// Counts texels without row padding. A 256x256 texture with 4 bytes a texel and 9 levels comes to
// 87381 * 4 = 349524 bytes.
uint64_t Texture::Bytes(D3DFORMAT format, UINT width, UINT height, UINT levels) {
    uint64_t bytes = 0;
    for (UINT level = 0; level < levels; ++level) {
        bytes += static_cast<uint64_t>(LevelSide(width, level)) * LevelSide(height, level) * DescribeFormat(format).bytes;
    }
    return bytes;
}

Texture::Texture(std::shared_ptr<DeviceCore> core, D3DFORMAT format, UINT width, UINT height, UINT levels,
                 D3DPOOL pool, DWORD usage)
    : core_(core), pool_(pool), bytes_(Bytes(format, width, height, levels)) {
    for (UINT level = 0; level < levels; ++level) {
        levels_.push_back(std::make_unique<Surface>(this, core, format, LevelSide(width, level),
                                                    LevelSide(height, level), pool, usage));
    }
    // The texture counts once, however many levels it has.
    if (pool_ == D3DPOOL_DEFAULT) CountDefault(core_, +1);
}

Texture::~Texture() {
    if (pool_ == D3DPOOL_DEFAULT) CountDefault(core_, -1);
    // Managed textures give back video memory too, although they are not counted as default-pool
    // resources. The constructor reserves nothing, so the creator must have reserved these same
    // bytes.
    if (pool_ != D3DPOOL_SYSTEMMEM) os::FreeVideoMemory(bytes_);
}

HRESULT Texture::GetDevice(IDirect3DDevice8** device) { return DeviceOf(core_, device); }

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    Surface* s = Level(level);
    return s != nullptr ? s->GetDesc(desc) : D3DERR_INVALIDCALL;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
    Surface* s = Level(level);
    if (surface == nullptr || s == nullptr) return D3DERR_INVALIDCALL;
    // This reference lands on the texture, so the caller's surface stays valid even after the
    // texture itself is released.
    s->AddRef();
    *surface = s;
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    Surface* s = Level(level);
    return s != nullptr ? s->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT Texture::UnlockRect(UINT level) {
    Surface* s = Level(level);
    return s != nullptr ? s->UnlockRect() : D3DERR_INVALIDCALL;
}

// ---- VertexBuffer ------------------------------------------------------------

VertexBuffer::VertexBuffer(std::shared_ptr<DeviceCore> core, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : core_(std::move(core)), data_(length, 0), usage_(usage), fvf_(fvf), pool_(pool) {
    if (pool_ == D3DPOOL_DEFAULT) CountDefault(core_, +1);
}

VertexBuffer::~VertexBuffer() {
    // For vertex buffers, unlike textures, just the default pool draws on video memory.
    if (pool_ != D3DPOOL_DEFAULT) return;
    CountDefault(core_, -1);
    os::FreeVideoMemory(data_.size());
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice8** device) { return DeviceOf(core_, device); }

HRESULT VertexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD) {
    if (data == nullptr) return D3DERR_INVALIDCALL;
    *data = nullptr;
    // Subtracting avoids the wrap of offset + size: with offset 40 and size 0xFFFFFFF0 the 32-bit
    // sum would be 24 and seem to fit.
    if (offset > data_.size() || size > data_.size() - offset) return D3DERR_INVALIDCALL;
    bool expected = false;
    if (!locked_.compare_exchange_strong(expected, true)) return D3DERR_INVALIDCALL;
    // Drawing is synchronous, so a discarding lock can hand out the same memory.
    *data = data_.data() + offset;
    return D3D_OK;
}

HRESULT VertexBuffer::Unlock() {
    bool expected = true;
    return locked_.compare_exchange_strong(expected, false) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    *desc = D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_,
                                 static_cast<UINT>(data_.size()), fvf_};
    return D3D_OK;
}

}  // namespace d3d8
