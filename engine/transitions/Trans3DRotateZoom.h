// The rotate-zooms (ids 22 to 29): a picture spinning about the screen
// centre while it scales, the incoming one spinning in from nothing over the
// outgoing one, or the outgoing one spinning away over the incoming one.
// Members 3 and 4 also tumble about the horizontal and vertical axes. The
// Fade twins draw with an alpha that follows the progress.
#pragma once

#include "engine/transitions/Trans3DEffect.h"
#include "platform/d3d8/D3DTypes.h"

namespace DuruZudo {

// The matrix of a rotate-zoom frame for a w x h picture: `arriving` for the
// incoming picture (the outgoing one leaves otherwise), `tumbling` for the
// members that also turn about the x and y axes.
D3DMATRIX Trans3DRotateZoomMatrix(int progress, float width, float height, bool arriving, bool tumbling);

// One rotate-zoom frame; the picture the member does not draw is null.
bool DrawTrans3DRotateZoom(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress,
                           bool tumbling, bool fade);

using CTrans3DRotateZoom1 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DRotateZoom, false, false>;
using CTrans3DRotateZoomFade1 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DRotateZoom, false, true>;
using CTrans3DRotateZoom2 = CTrans3DEffect<Trans3DDrawOld, &DrawTrans3DRotateZoom, false, false>;
using CTrans3DRotateZoomFade2 = CTrans3DEffect<Trans3DDrawOld, &DrawTrans3DRotateZoom, false, true>;
using CTrans3DRotateZoom3 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DRotateZoom, true, false>;
using CTrans3DRotateZoomFade3 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DRotateZoom, true, true>;
using CTrans3DRotateZoom4 = CTrans3DEffect<Trans3DDrawOld, &DrawTrans3DRotateZoom, true, false>;
using CTrans3DRotateZoomFade4 = CTrans3DEffect<Trans3DDrawOld, &DrawTrans3DRotateZoom, true, true>;

}  // namespace DuruZudo
