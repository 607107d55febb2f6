/*
 * Builds one matrix per frame and draws a single picture through it. Which picture is not null
 * decides the direction: a new one grows to full size, an old one shrinks to nothing. Filter and
 * cull mode are device state, so they are changed just around the draw.
 */
#include "engine/transitions/Trans3DRotateZoom.h"

#include "engine/base/SinTable.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/Texture.h"
#include "engine/transitions/Trans3DDraw.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::Math::FixedSin;

D3DMATRIX Trans3DRotateZoomMatrix(int progress, float width, float height, bool arriving, bool tumbling) {
    // x runs with the size in both directions: an old picture at progress 256 has x = 768 and is
    // drawn at 0.75.
    const int x = arriving ? progress : 1024 - progress;
    const float k = static_cast<float>(x) / 1024.0f;
    // Almost two turns along a quarter sine.
    const int turn = (FixedSin(x / 8) << 10) >> 16;
    // The centre goes to the origin first, so that every turn and the scaling act about it and not
    // about the top-left corner.
    const D3DMATRIX toCentre = Trans3DTranslation(-width / 2, -height / 2, 0);
    D3DMATRIX back = Trans3DScaling(k);
    // Filling the translation row of the scaling matrix scales first and moves second, so the
    // shift to the centre is not itself scaled.
    back._41 = width / 2;
    back._42 = height / 2;
    if (!tumbling) return Trans3DProduct({toCentre, Trans3DRotationZ(turn), back});
    // Half a turn about x and a third about y, unwinding as the picture arrives.
    const int y = arriving ? 1024 - progress : progress;
    return Trans3DProduct(
        {toCentre, Trans3DRotationX(y / 4), Trans3DRotationZ(turn), Trans3DRotationY(y / 6), back});
}

bool DrawTrans3DRotateZoom(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress,
                           bool tumbling, bool fade) {
    const bool arriving = newPicture != nullptr;
    ITexture* picture = arriving ? newPicture : oldPicture;
    if (device == nullptr || picture == nullptr) return false;
    if (IsTrans3DEnd(progress)) return DrawTrans3DEnd(oldPicture, newPicture, progress);
    const SIZE size = picture->GetSize();
    const D3DMATRIX m =
        Trans3DRotateZoomMatrix(progress, static_cast<float>(size.cx), static_cast<float>(size.cy), arriving, tumbling);
    uint32_t colour = kTrans3DOpaque;
    if (fade) colour = arriving ? Trans3DAlphaIn(progress) : Trans3DAlphaOut(progress);
    // A tumbling picture shows its back.
    if (tumbling) {
        device->SetRenderState(D3DCULL_NONE);
        device->EnableZBuffer(false, false);
    }
    SetTrans3DFilter(device, D3DTEXF_LINEAR);
    picture->DrawTransformed(&m, 0.0f, 0.0f, colour);
    SetTrans3DFilter(device, D3DTEXF_POINT);
    if (tumbling) {
        // Later draws would otherwise inherit the disabled culling.
        device->SetRenderState(D3DCULL_CCW);
        device->EnableZBuffer(false, false);
    }
    return true;
}

}  // namespace DuruZudo
