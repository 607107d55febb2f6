/*
 * Loads one image and draws a source part of it into an offset destination. Loading first drops
 * the old picture and resets the rectangles and the alpha only on success, so a failed load leaves
 * an empty, fully transparent sprite.
 */
#include "engine/pixel/Pixel.h"
#include "engine/tasks/SpriteTexture.h"

#include <algorithm>

namespace DuruZudo {

using TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;

namespace {

namespace PixelFormat = TovoGameSDK4th::Base::Graphics::PixelFormat;
constexpr int kPoolManaged = 1;

FloatRect ToFloat(RECT r, POINT offset) {
    return FloatRect{static_cast<float>(r.left + offset.x), static_cast<float>(r.top + offset.y),
                     static_cast<float>(r.right + offset.x), static_cast<float>(r.bottom + offset.y)};
}

}  // namespace

bool CSpriteTexture::Load(const std::string& fileName) {
    Release();
    if (!m_Texture.Load(fileName, PixelFormat::A8R8G8B8, kPoolManaged, false)) return false;
    SetPos(0, 0);
    SetAlpha(255);
    return true;
}

void CSpriteTexture::Release() {
    m_Texture.Release();
    m_Dest = m_Src = RECT{0, 0, 0, 0};
    m_Alpha = 0;
}

// Resets both rectangles to the full picture, so custom ones must be set afterwards.
void CSpriteTexture::SetPos(int x, int y) {
    const SIZE size = m_Texture.GetSize();
    m_Dest = RECT{x, y, x + size.cx, y + size.cy};
    m_Src = RECT{0, 0, size.cx, size.cy};
}

void CSpriteTexture::SetAlpha(int alpha) { m_Alpha = std::clamp(alpha, 0, 255); }

void CSpriteTexture::Draw() {
    // The alpha fills the top byte over white: 128 gives 0x80FFFFFF.
    const D3DCOLOR colour = (static_cast<D3DCOLOR>(m_Alpha) << 24) | 0xFFFFFFu;
    m_Texture.Draw(ToFloat(m_Dest, m_Offset), ToFloat(m_Src, POINT{0, 0}), colour);
}

}  // namespace DuruZudo
