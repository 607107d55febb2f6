// The waves (ids 12 to 17) and the zooms (ids 18 to 21 and 53). A wave draws
// a picture in strips of 4 rows (or columns) shifted sideways by a sine wave
// that travels with the progress: the outgoing picture fading out as the
// wave grows (1 and 4), the incoming one fading in as it calms (2 and 5), or
// both through a wave that swells to the midpoint and calms again (3 and 6).
// A zoom scales a picture about the screen centre: the incoming picture
// growing from nothing (Zoom1), the outgoing one shrinking away (Zoom2), or
// the outgoing picture growing while the incoming one shrinks to fit (Zoom3).
#pragma once

#include "engine/transitions/Trans3DEffect.h"

namespace DuruZudo {

enum class Trans3DWaveKind {
    Old,   // the outgoing picture, fading out
    New,   // the incoming picture, fading in
    Both,  // both pictures through one wave
};

// One wave frame, in strips of rows or of columns; the picture a kind does
// not draw is null.
bool DrawTrans3DWave(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress,
                     Trans3DWaveKind kind, bool columns);

enum class Trans3DZoomKind {
    In,    // the incoming picture growing from nothing
    Out,   // the outgoing picture shrinking to nothing
    Both,  // the outgoing picture growing, the incoming one shrinking to fit
};
// One zoom frame; the picture a kind does not draw is null.
bool DrawTrans3DZoom(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress,
                     Trans3DZoomKind kind, bool fade);

using CTrans3DWave1 = CTrans3DEffect<Trans3DDrawOld, &DrawTrans3DWave, Trans3DWaveKind::Old, false>;
using CTrans3DWave2 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DWave, Trans3DWaveKind::New, false>;
using CTrans3DWave3 = CTrans3DEffect<Trans3DDrawOldNew, &DrawTrans3DWave, Trans3DWaveKind::Both, false>;
using CTrans3DWave4 = CTrans3DEffect<Trans3DDrawOld, &DrawTrans3DWave, Trans3DWaveKind::Old, true>;
using CTrans3DWave5 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DWave, Trans3DWaveKind::New, true>;
using CTrans3DWave6 = CTrans3DEffect<Trans3DDrawOldNew, &DrawTrans3DWave, Trans3DWaveKind::Both, true>;
using CTrans3DZoom1 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DZoom, Trans3DZoomKind::In, false>;
using CTrans3DZoomFade1 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DZoom, Trans3DZoomKind::In, true>;
using CTrans3DZoom2 = CTrans3DEffect<Trans3DDrawOld, &DrawTrans3DZoom, Trans3DZoomKind::Out, false>;
using CTrans3DZoomFade2 = CTrans3DEffect<Trans3DDrawOld, &DrawTrans3DZoom, Trans3DZoomKind::Out, true>;
using CTrans3DZoom3 = CTrans3DEffect<Trans3DDrawOldNew, &DrawTrans3DZoom, Trans3DZoomKind::Both, false>;

}  // namespace DuruZudo
