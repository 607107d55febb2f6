/*
 * Fills a rectangle with one colour through the device, from the stored position and size.
 */
#include "engine/scenario/TalkCgImageColor.h"

#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DTexture.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference;

// Moves the rectangle back to the origin, so a position has to be set after this call.
bool CTalkCgImageColor::Create(int width, int height, uint32_t color) {
    m_Color = color;
    m_Position = POINT{0, 0};
    m_Width = width, m_Height = height;
    m_Loaded = true;
    return true;
}

void CTalkCgImageColor::Draw() {
    CD3DDevice* device = CD3DDeviceReference::GetDevice();
    if (device == nullptr || !m_Loaded) return;
    const float left = static_cast<float>(m_Position.x), top = static_cast<float>(m_Position.y);
    // Position (10, 20) with size 100 x 50 fills from (10, 20) to (110, 70).
    TovoGameSDK4th::Base::Graphics::Graphics3D::DrawFillRect(device, left, top, left + static_cast<float>(m_Width),
                                                             top + static_cast<float>(m_Height), m_Color);
}

}  // namespace DuruZudo
