// The triangle breaks (ids 30 to 37): a picture cut into 64 x 64 cells, each
// split along its rising diagonal into two triangles that tumble about three
// axes while they fly apart. Members 1 and 3 break the outgoing picture over
// the incoming one; members 2 and 4 run the same motion backwards with the
// incoming picture, whose triangles fly in and settle. The radial members
// (1, 2) burst from the screen centre onto one circle; members 3 and 4 send
// every triangle its own way. The Fade members also fade the triangles.
// Every triangle's rates come from a generator seeded with one constant at
// every frame, so the motion is the same from frame to frame.
#pragma once

#include <cstdint>

#include "engine/transitions/Trans3DEffect.h"

namespace DuruZudo {

// The seed of every frame's generator.
constexpr uint32_t kTrans3DTriangleSeed = 32143;
// Cells are this many pixels square.
constexpr int kTrans3DTriangleCell = 64;

// One triangle-break frame; the picture the member does not draw is null.
bool DrawTrans3DTriangleBreak(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress,
                              bool radial, bool fade);

using CTrans3DTriangleBreak1 = CTrans3DEffect<Trans3DDrawOld, &DrawTrans3DTriangleBreak, true, false>;
using CTrans3DTriangleBreakFade1 = CTrans3DEffect<Trans3DDrawOld, &DrawTrans3DTriangleBreak, true, true>;
using CTrans3DTriangleBreak2 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DTriangleBreak, true, false>;
using CTrans3DTriangleBreakFade2 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DTriangleBreak, true, true>;
using CTrans3DTriangleBreak3 = CTrans3DEffect<Trans3DDrawOld, &DrawTrans3DTriangleBreak, false, false>;
using CTrans3DTriangleBreakFade3 = CTrans3DEffect<Trans3DDrawOld, &DrawTrans3DTriangleBreak, false, true>;
using CTrans3DTriangleBreak4 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DTriangleBreak, false, false>;
using CTrans3DTriangleBreakFade4 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DTriangleBreak, false, true>;

}  // namespace DuruZudo
