// The blurs (ids 38 to 40): a cross-fade in which the outgoing picture blurs
// ever more while the incoming one comes into focus, along the width (1),
// the height (2) or both (3). Devices with four texture stages and pixel
// shader 1.0 blur quarter-size copies with the Gaussian passes of the
// graphics core and stretch them over the screen; the others (and tiled
// pictures) smear the pictures by shrinking and stretching them with
// linear filtering.
#pragma once

#include "engine/transitions/Trans3DDraw.h"
#include "engine/transitions/Trans3DEffect.h"
#include "engine/transitions/Trans3DMosaic.h"

namespace DuruZudo {

// One blur frame on whichever path the device and the pictures allow.
bool DrawTrans3DBlur(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress,
                     Trans3DShrinkAxes axes);

// The standard deviation, in quarter-size texels, of the picture's blur:
// 24 x amount / 1024.
constexpr double Trans3DBlurSigma(int amount) { return amount * 24.0 * 0.0009765625; }

using CTrans3DBlur1 = CTrans3DEffect<Trans3DDrawOldNew, &DrawTrans3DBlur, kTrans3DWidth>;
using CTrans3DBlur2 = CTrans3DEffect<Trans3DDrawOldNew, &DrawTrans3DBlur, kTrans3DHeight>;
using CTrans3DBlur3 = CTrans3DEffect<Trans3DDrawOldNew, &DrawTrans3DBlur, kTrans3DBothSides>;

}  // namespace DuruZudo
