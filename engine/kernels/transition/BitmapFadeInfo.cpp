#include "engine/kernels/transition/BitmapFadeInfo.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/base/AllocatorManager.h"
#include "engine/base/Singleton.h"
#include "engine/graphics/SurfaceImage.h"

namespace TovoGameSDK4th::Base::Graphics {

namespace {

std::atomic<BitmapFadeTextureLoader> g_TextureLoader{nullptr};

}  // namespace

void CBitmapFadeInfo::Release() {
    Allocator::FreeMemory(m_Plane);
    m_Plane = nullptr;
    m_Width = m_Height = m_Pitch = 0;
}

void CBitmapFadeInfo::SetParam(int edge) { m_Edge = static_cast<uint8_t>(std::clamp(edge, 0, 255)); }

bool CBitmapFadeInfo::Load(const std::string& fileName, int width, int height) {
    Release();
    Graphics2D::CSurface picture;
    if (!picture.Load(fileName, false, PixelFormat::R8G8B8, false)) return false;
    const SIZE size = picture.GetSize();
    Graphics2D::CSurfaceLocker lock(&picture);
    if (size.cx <= 0 || size.cy <= 0 || !lock.IsLocked() || width < 0 || height < 0) return false;
    width = width ? width : size.cx;
    height = height ? height : size.cy;
    // Rows of whole 4-byte words.
    const int stride = (width + 3) & ~3;
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    m_Plane = static_cast<uint8_t*>(Allocator::AllocMemory(bytes));
    if (!m_Plane) return false;
    std::memset(m_Plane, 0, bytes);
    const uint8_t* bits = picture.GetBits();
    const int pitch = picture.GetPitch();
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bits + static_cast<ptrdiff_t>(y % size.cy) * pitch;
        uint8_t* out = m_Plane + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) out[x] = row[3 * (x % size.cx)];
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
    const BitmapFadeTextureLoader loader = g_TextureLoader.load();
    if (loader && loader(fileName) == 0) {
        ReleaseBitmapFade();
        return false;
    }
    return true;
}

bool BitmapFadeAlphaDispatch(int dstFormat, int srcFormat, const BlitArgs& args) {
    return BitmapFadeAlphaDispatch(GetBitmapFadeInfo()->GetRule(), dstFormat, srcFormat, args);
}

}  // namespace TovoGameSDK4th::Base::Graphics
