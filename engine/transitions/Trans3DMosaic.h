// The mosaics (ids 6 to 11): a picture turned into coarse blocks and back,
// made on the device by shrinking it into a corner of the render target
// with point filtering and stretching that corner over the screen again.
// Mosaic1 to 3 coarsen the outgoing picture up to the midpoint and then
// resolve the incoming one; the MosaicFade members coarsen the one and
// resolve the other at the same time, cross-fading them. The blocks grow
// along the width (1), the height (2) or both (3).
#pragma once

#include "engine/transitions/Trans3DDraw.h"
#include "engine/transitions/Trans3DEffect.h"

namespace DuruZudo {

// The divisor of a shrink: progress >> shift, at least 1.
constexpr int Trans3DDivisor(int progress, int shift) { return (progress >> shift) > 0 ? progress >> shift : 1; }

// One plain mosaic frame: one picture, cut at the midpoint.
bool DrawTrans3DMosaic(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress,
                       Trans3DShrinkAxes axes);
// One frame of both pictures shrunk and stretched, the outgoing one by
// progress >> shift, the incoming one by (1024 - progress) >> shift, with
// the filter given (1 point, 2 linear), the incoming one over the outgoing
// one with alpha progress / 4. The mosaic fades use shift 4 and point
// filtering.
bool DrawTrans3DShrunkPair(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress,
                           Trans3DShrinkAxes axes, int shift, int filter);

constexpr Trans3DShrinkAxes kTrans3DWidth{true, false}, kTrans3DHeight{false, true}, kTrans3DBothSides{true, true};

using CTrans3DMosaic1 = CTrans3DEffect<Trans3DDrawOldNew, &DrawTrans3DMosaic, kTrans3DWidth>;
using CTrans3DMosaicFade1 = CTrans3DEffect<Trans3DDrawOldNew, &DrawTrans3DShrunkPair, kTrans3DWidth, 4, 1>;
using CTrans3DMosaic2 = CTrans3DEffect<Trans3DDrawOldNew, &DrawTrans3DMosaic, kTrans3DHeight>;
using CTrans3DMosaicFade2 = CTrans3DEffect<Trans3DDrawOldNew, &DrawTrans3DShrunkPair, kTrans3DHeight, 4, 1>;
using CTrans3DMosaic3 = CTrans3DEffect<Trans3DDrawOldNew, &DrawTrans3DMosaic, kTrans3DBothSides>;
using CTrans3DMosaicFade3 = CTrans3DEffect<Trans3DDrawOldNew, &DrawTrans3DShrunkPair, kTrans3DBothSides, 4, 1>;

}  // namespace DuruZudo
