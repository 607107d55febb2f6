// The blinds (ids 41 to 52): the incoming picture revealed in bands over the
// outgoing one, like the slats of a blind opening. Members 1 and 2 open a
// band every 32 rows or columns all together; members 3 to 6 open 16 bands
// one after another (from the top, the left, the bottom, the right). The
// Fade twins draw the same bands with an alpha that grows with the progress.
#pragma once

#include "engine/transitions/Trans3DEffect.h"

namespace DuruZudo {

// How the bands of a blind lie and open.
enum class Trans3DBlindKind {
    Rows,         // every 32 rows, each opening downward
    Columns,      // every 32 columns, each opening rightward
    FromTop,      // 16 staggered bands of rows, each opening downward
    FromLeft,     // 16 staggered bands of columns, each opening rightward
    FromBottom,   // 16 staggered bands of rows from the bottom, each opening upward
    FromRight,    // 16 staggered bands of columns from the right, each opening leftward
};

// One blind frame of the incoming picture (the outgoing one is not used);
// false for a null argument, and for the staggered kinds when the front ran
// out before the last band.
bool DrawTrans3DBlind(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress,
                      Trans3DBlindKind kind, bool fade);

using CTrans3DBlind1 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DBlind, Trans3DBlindKind::Rows, false>;
using CTrans3DBlindFade1 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DBlind, Trans3DBlindKind::Rows, true>;
using CTrans3DBlind2 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DBlind, Trans3DBlindKind::Columns, false>;
using CTrans3DBlindFade2 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DBlind, Trans3DBlindKind::Columns, true>;
using CTrans3DBlind3 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DBlind, Trans3DBlindKind::FromTop, false>;
using CTrans3DBlindFade3 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DBlind, Trans3DBlindKind::FromTop, true>;
using CTrans3DBlind4 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DBlind, Trans3DBlindKind::FromLeft, false>;
using CTrans3DBlindFade4 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DBlind, Trans3DBlindKind::FromLeft, true>;
using CTrans3DBlind5 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DBlind, Trans3DBlindKind::FromBottom, false>;
using CTrans3DBlindFade5 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DBlind, Trans3DBlindKind::FromBottom, true>;
using CTrans3DBlind6 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DBlind, Trans3DBlindKind::FromRight, false>;
using CTrans3DBlindFade6 = CTrans3DEffect<Trans3DDrawNew, &DrawTrans3DBlind, Trans3DBlindKind::FromRight, true>;

}  // namespace DuruZudo
