/*
 * Uses the render target as scratch space: a picture is drawn small into it, copied back, then
 * stretched to full size. Both entry points refuse null arguments, pass end progress to
 * DrawTrans3DEnd, attach the target, set the filter, and only then shrink and stretch. A larger
 * divisor leaves fewer pixels to stretch, hence coarser blocks.
 */
#include "engine/transitions/Trans3DMosaic.h"

#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DSurface.h"
#include "engine/graphics/Texture.h"

namespace DuruZudo {

namespace {

bool Refused(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture) {
    return device == nullptr || oldPicture == nullptr || newPicture == nullptr;
}

// The current render target, which the shrinks copy their corner out of.
bool WrapTarget(CD3DDevice* device, CD3DSurface* target) { return target->Attach(device->GetRenderTargetSurface()); }

}  // namespace

bool DrawTrans3DMosaic(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress,
                       Trans3DShrinkAxes axes) {
    if (Refused(device, oldPicture, newPicture)) return false;
    if (IsTrans3DEnd(progress)) return DrawTrans3DEnd(oldPicture, newPicture, progress);
    const SIZE size = newPicture->GetSize();
    CD3DSurface target;
    if (!WrapTarget(device, &target)) return false;
    // Point is also the filter the other draws put back, so this one has nothing to restore.
    SetTrans3DFilter(device, D3DTEXF_POINT);
    const bool first = progress < 512;
    ITexture* picture = first ? oldPicture : newPicture;
    // The divisor peaks at the cut: 511 >> 3 is 63 for the old picture, (1024 - 512) >> 3 is 64
    // for the new one.
    const SIZE shrunk = Trans3DShrunkSize(size, Trans3DDivisor(first ? progress : 1024 - progress, 3), axes);
    ShrinkTrans3DPicture(picture, &target, size, shrunk);
    StretchTrans3DPicture(picture, size, shrunk, kTrans3DOpaque);
    return true;
}

bool DrawTrans3DShrunkPair(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress,
                           Trans3DShrinkAxes axes, int shift, int filter) {
    if (Refused(device, oldPicture, newPicture)) return false;
    if (IsTrans3DEnd(progress)) return DrawTrans3DEnd(oldPicture, newPicture, progress);
    CD3DSurface target;
    if (!WrapTarget(device, &target)) return false;
    SetTrans3DFilter(device, filter);
    const SIZE size = newPicture->GetSize();
    const SIZE oldShrunk = Trans3DShrunkSize(size, Trans3DDivisor(progress, shift), axes);
    // With shift 4 at progress 256, the old picture is divided by 16 and the new one by 768 >> 4 =
    // 48.
    const SIZE newShrunk = Trans3DShrunkSize(size, Trans3DDivisor(1024 - progress, shift), axes);
    // Both shrinks must come before either stretch, because a later shrink would draw its corner
    // over the finished picture.
    ShrinkTrans3DPicture(oldPicture, &target, size, oldShrunk);
    ShrinkTrans3DPicture(newPicture, &target, size, newShrunk);
    StretchTrans3DPicture(oldPicture, size, oldShrunk, kTrans3DOpaque);
    StretchTrans3DPicture(newPicture, size, newShrunk, Trans3DAlphaIn(progress));
    SetTrans3DFilter(device, D3DTEXF_POINT);
    return true;
}

}  // namespace DuruZudo
