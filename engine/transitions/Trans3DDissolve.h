// The dissolves (ids 3 to 5) and the noise transitions (54 and 55), effects
// made of pixels rather than of textured quads. A dissolve makes the
// outgoing picture vanish over the incoming one in an ordered 4 x 4 pattern
// (Bit1, Bit2) or in random 4 x 4 blocks (Bit3), always in software. A noise
// transition tears the outgoing picture into jittering row (ZyamiZyami1) or
// column (ZyamiZyami2) slices up to the midpoint and lets the incoming one
// settle out of the same jitter: through a pixel program reading a noise
// texture of displacements where the device has pixel shader 1.4, otherwise
// with the software kernels.
#pragma once

#include "engine/transitions/Trans3DEffect.h"

namespace DuruZudo {

// One dissolve frame of pattern 1, 2 or 3 over the outgoing picture.
bool DrawTrans3DBit(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress, int pattern);

// One noise frame; `columns` for ZyamiZyami2.
bool DrawTrans3DZyamiZyami(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress,
                           bool columns);

// The noise amplitude of a shaded frame: up to 127 (rows) or 100 (columns)
// at the midpoint.
int Trans3DZyamiZyamiAmplitude(int progress, bool columns);
// The software kernels' value of a frame: 1024 - progress / 2 up to the
// midpoint, then (progress - 512) / 2 + 768.
int Trans3DZyamiZyamiKernelValue(int progress);

using CTrans3DBit1 = CTrans3DEffect<Trans3DDrawOld, &DrawTrans3DBit, 1>;
using CTrans3DBit2 = CTrans3DEffect<Trans3DDrawOld, &DrawTrans3DBit, 2>;
using CTrans3DBit3 = CTrans3DEffect<Trans3DDrawOld, &DrawTrans3DBit, 3>;
using CTrans3DZyamiZyami1 = CTrans3DEffect<Trans3DDrawOldNew, &DrawTrans3DZyamiZyami, false>;
using CTrans3DZyamiZyami2 = CTrans3DEffect<Trans3DDrawOldNew, &DrawTrans3DZyamiZyami, true>;

}  // namespace DuruZudo
