/*
 * Draws the cut, the fade and the flash with no state but the shared flash colour, needing at most
 * one call a frame.
 */
#include "engine/transitions/Trans3DFade.h"

#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/Texture.h"

namespace DuruZudo {

uint32_t Trans3DFlushColor = 0xFFFFFFFF;

bool CTrans3DNone::DrawNone(CD3DDevice*, int) { return true; }

bool CTrans3DFade::DrawOld(CD3DDevice* device, ITexture* oldPicture, int progress) {
    if (device == nullptr || oldPicture == nullptr) return false;
    if (progress <= 0) return oldPicture->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
    if (progress >= 1023) return true;
    // Progress 1 to 1022 gives alpha 255 down to 0; 512 gives 255 - 128 = 127.
    const uint32_t alpha = 255u - static_cast<uint32_t>(progress >> 2);
    return oldPicture->Draw(0.0f, 0.0f, (alpha << 24) | 0xFFFFFFu);
}

bool CTrans3DFlush::DrawNone(CD3DDevice* device, int) {
    if (device == nullptr) return false;
    return device->ClearTarget(Trans3DFlushColor);
}

}  // namespace DuruZudo
