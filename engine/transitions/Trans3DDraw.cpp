/*
 * Supplies the matrices, end frames and picture copies that the transition effects are put
 * together from. The matrix makers return plain values that Trans3DProduct chains, while the
 * drawing helpers act on the device and the pictures at once. A shrink must come before its
 * stretch, since the picture's own top-left corner carries the reduced copy between them.
 */
#include "engine/transitions/Trans3DDraw.h"

#include "engine/base/Matrix.h"
#include "engine/base/SinTable.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DSurface.h"
#include "engine/graphics/Texture.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;
using TovoGameSDK4th::Base::Math::FloatSin;
using TovoGameSDK4th::Base::Math::MatrixMultiply;
using TovoGameSDK4th::Base::Math::MatrixSet;

namespace {

float Sin(int angle) { return FloatSin(angle); }
// A quarter turn is 128 of the table's 512 steps, so the cosine is the sine read 128 steps on.
float Cos(int angle) { return FloatSin(angle + 128); }

FloatRect Whole(SIZE size) { return FloatRect{0, 0, static_cast<float>(size.cx), static_cast<float>(size.cy)}; }

}  // namespace

bool DrawTrans3DEnd(ITexture* first, ITexture* last, int progress) {
    // Any progress above 0 selects last, so callers check IsTrans3DEnd first.
    ITexture* shown = progress <= 0 ? first : last;
    return shown == nullptr || shown->Draw(0.0f, 0.0f, kTrans3DOpaque);
}

D3DMATRIX Trans3DTranslation(float x, float y, float z) {
    D3DMATRIX m;
    MatrixSet(&m, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return m;
}

D3DMATRIX Trans3DScaling(float s) {
    D3DMATRIX m;
    MatrixSet(&m, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return m;
}

D3DMATRIX Trans3DRotationX(int angle) {
    const float c = Cos(angle), s = Sin(angle);
    D3DMATRIX m;
    MatrixSet(&m, 1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return m;
}

D3DMATRIX Trans3DRotationY(int angle, bool mirrored) {
    // The cosine is the same for an angle and its negative, so flipping the sine alone turns the
    // other way.
    const float c = Cos(angle), s = mirrored ? -Sin(angle) : Sin(angle);
    D3DMATRIX m;
    MatrixSet(&m, c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return m;
}

D3DMATRIX Trans3DRotationZ(int angle) {
    const float c = Cos(angle), s = Sin(angle);
    D3DMATRIX m;
    MatrixSet(&m, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return m;
}

// The list must hold at least one matrix, as the first is read unchecked. With row vectors the
// leftmost factor acts on a point first.
D3DMATRIX Trans3DProduct(std::initializer_list<D3DMATRIX> factors) {
    const D3DMATRIX* it = factors.begin();
    D3DMATRIX out = *it;
    for (++it; it != factors.end(); ++it) MatrixMultiply(&out, &out, it);
    return out;
}

D3DMATRIX Trans3DZoomAbout(float width, float height, float s) {
    // With 640 x 480 and s = 2 the corner (0, 0) moves to (-320, -240), doubles to (-640, -480)
    // and ends at (-320, -240), while the centre (320, 240) stays put.
    return Trans3DProduct({Trans3DTranslation(-width / 2, -height / 2, 0), Trans3DScaling(s),
                           Trans3DTranslation(width / 2, height / 2, 0)});
}

void SetTrans3DFilter(CD3DDevice* device, int filter) {
    device->SetTextureFilter(0, static_cast<DWORD>(filter), static_cast<DWORD>(filter));
}

SIZE Trans3DShrunkSize(SIZE picture, int n, Trans3DShrinkAxes axes) {
    // Division rounds down: 640 by 3 gives 213. An n above the side gives 0, and an axis not
    // chosen keeps its full length.
    return SIZE{axes.width ? picture.cx / n : picture.cx, axes.height ? picture.cy / n : picture.cy};
}

void ShrinkTrans3DPicture(ITexture* picture, CD3DSurface* target, SIZE size, SIZE shrunk) {
    // This overwrites the same corner of the render target, so the frame has to be drawn over it
    // afterwards.
    picture->Draw(Whole(shrunk), Whole(size), kTrans3DOpaque);
    picture->CopyFromSurface(target, 0, 0, 0, 0, shrunk.cx, shrunk.cy);
}

void StretchTrans3DPicture(ITexture* picture, SIZE size, SIZE shrunk, uint32_t colour) {
    picture->Draw(Whole(size), Whole(shrunk), colour);
}

}  // namespace DuruZudo
