/*
 * Keeps one shared rule plane, built from the blue of a picture, and hands it to the software fade
 * kernel. LoadBitmapFade fills the plane first and then calls the installed texture loader; a
 * failure of either drops the plane, so the two paths do not show different rules. The kernel gets
 * a bare pointer into the plane, so the plane must not be released or reloaded while a fade call
 * runs.
 */
#include "engine/kernels/transition/BitmapFadeInfo.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/base/AllocatorManager.h"
#include "engine/base/DebugLog.h"
#include "engine/base/Singleton.h"
#include "engine/graphics/SurfaceImage.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Graphics {

namespace {

std::atomic<BitmapFadeTextureLoader> g_TextureLoader{nullptr};

}  // namespace

// The edge is kept, so a value set before a load also applies to the rule loaded next.
void CBitmapFadeInfo::Release() {
    Allocator::FreeMemory(m_Plane);
    m_Plane = nullptr;
    m_Width = m_Height = m_Pitch = 0;
}

void CBitmapFadeInfo::SetParam(int edge) { m_Edge = static_cast<uint8_t>(std::clamp(edge, 0, 255)); }

namespace {

// Where a pixel keeps its blue: the pixel's size, the field's mask in the
// pixel's low bytes, and the shift that widens the field to 8 bits.
struct BlueField {
    int bytes = 0;
    uint32_t mask = 0;
    int widen = 0;
};

// A format without an entry returns bytes 0, which CreateFromSurface takes as unsupported.
BlueField BlueOf(int format) {
    switch (format) {
        case PixelFormat::R8G8B8: return BlueField{3, 0xff, 0};
        case PixelFormat::A8R8G8B8:
        case PixelFormat::X8R8G8B8: return BlueField{4, 0xff, 0};
        case PixelFormat::R5G6B5: return BlueField{2, 0x1f, 3};
        case PixelFormat::A4R4G4B4: return BlueField{2, 0x0f, 4};
        default: return BlueField{};
    }
}

// Widening only shifts, so the low bits stay 0: full blue in R5G6B5 gives 31 << 3 = 248 and in
// A4R4G4B4 15 << 4 = 240, not 255.
uint8_t BlueAt(const uint8_t* pixel, const BlueField& field) {
    const uint32_t low = field.bytes == 2 ? pixel[0] | (static_cast<uint32_t>(pixel[1]) << 8) : pixel[0];
    return static_cast<uint8_t>((low & field.mask) << field.widen);
}

bool PlaneSideFits(int side) { return side > 0 && side <= CBitmapFadeInfo::kMaxSide; }

}  // namespace

bool CBitmapFadeInfo::Load(const std::string& fileName, int width, int height) {
    Release();
    Graphics2D::CSurface picture;
    if (!picture.Load(fileName, false, PixelFormat::R8G8B8, false)) return false;
    return CreateFromSurface(&picture, width, height);
}

// The old plane goes before any check, so every false return leaves no rule behind.
bool CBitmapFadeInfo::CreateFromSurface(Graphics2D::ISurface* surface, int width, int height) {
    Release();
    if (surface == nullptr) return false;
    const SIZE size = surface->GetSize();
    if (size.cx <= 0 || size.cy <= 0) return false;
    const BlueField field = BlueOf(surface->GetFormat());
    if (field.bytes == 0) {
        DebugLog(SJIS("CBitmapFadeInfo::CreateFromSurface() 未対応のフォーマットです[%d]"), surface->GetFormat());
        return false;
    }
    // Only 0 selects the picture's own side; a negative side passes through and is refused by the
    // check below.
    width = width ? width : size.cx;
    height = height ? height : size.cy;
    if (!PlaneSideFits(width) || !PlaneSideFits(height)) {
        DebugLog(SJIS("CBitmapFadeInfo::CreateFromSurface() サイズが不正です[%d x %d]"), width, height);
        return false;
    }
    // The lock lasts until return, as the pixels are read up to the last row.
    Graphics2D::CSurfaceLocker lock(surface);
    const uint8_t* bits = surface->GetBits();
    if (!lock.IsLocked() || bits == nullptr) return false;
    // Rows of whole 4-byte words.
    const int stride = (width + 3) & ~3;
    // Width 5 gives a stride of 8; the 3 spare bytes a row stay 0 from the memset.
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    m_Plane = static_cast<uint8_t*>(Allocator::AllocMemory(bytes));
    if (!m_Plane) return false;
    std::memset(m_Plane, 0, bytes);
    const ptrdiff_t pitch = surface->GetPitch();
    for (int y = 0; y < height; ++y) {
        // The remainder repeats the picture: with 100 rows, plane row 230 reads picture row 30.
        const uint8_t* row = bits + static_cast<ptrdiff_t>(y % size.cy) * pitch;
        uint8_t* out = m_Plane + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) out[x] = BlueAt(row + static_cast<ptrdiff_t>(x % size.cx) * field.bytes, field);
    }
    m_Width = width, m_Height = height, m_Pitch = stride;
    return true;
}

CBitmapFadeInfo* GetBitmapFadeInfo() { return Thread::LazySingleton<CBitmapFadeInfo>::GetInstance(); }
void ReleaseBitmapFade() { GetBitmapFadeInfo()->Release(); }
void SetBitmapFadeParam(int edge) { GetBitmapFadeInfo()->SetParam(edge); }

void SetBitmapFadeTextureLoader(BitmapFadeTextureLoader loader) { g_TextureLoader = loader; }

bool LoadBitmapFade(const std::string& fileName, int width, int height) {
    if (!GetBitmapFadeInfo()->Load(fileName, width, height)) {
        ReleaseBitmapFade();
        return false;
    }
    // Read once, so the null test and the call see the same pointer even if the loader is replaced
    // in between.
    const BitmapFadeTextureLoader loader = g_TextureLoader.load();
    // Only 0 is a failure; -1, a device without the shader path, keeps the plane for the software
    // fade.
    if (loader && loader(fileName) == 0) {
        ReleaseBitmapFade();
        return false;
    }
    return true;
}

// With no rule loaded the plane is null and the kernel returns false.
bool BitmapFadeAlphaDispatch(int dstFormat, int srcFormat, const BlitArgs& args) {
    return BitmapFadeAlphaDispatch(GetBitmapFadeInfo()->GetRule(), dstFormat, srcFormat, args);
}

}  // namespace TovoGameSDK4th::Base::Graphics
