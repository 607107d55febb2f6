// What the transition effects share: the modulating colours that follow the
// progress, the frames at either end, the matrices of the turning and zooming
// effects, the stage-0 filter and the shrink and stretch of a picture through
// the render target that the mosaics and the plain blurs are made of.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/transitions/Trans3DBase.h"
#include "platform/d3d8/D3DTypes.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {
class CD3DSurface;
}

namespace DuruZudo {

using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DSurface;

// ---- colours ----

constexpr uint32_t kTrans3DOpaque = 0xFFFFFFFF;
// White with the alpha given (0..255).
constexpr uint32_t Trans3DAlpha(int alpha) { return (static_cast<uint32_t>(alpha & 0xFF) << 24) | 0xFFFFFFu; }
// Alpha progress / 4: the incoming picture appearing.
constexpr uint32_t Trans3DAlphaIn(int progress) { return Trans3DAlpha(progress >> 2); }
// Alpha 255 - progress / 4: the outgoing picture going.
constexpr uint32_t Trans3DAlphaOut(int progress) { return Trans3DAlpha(255 - (progress >> 2)); }

// ---- the ends ----

// Progress 0 and below, or 1023 and above: no effect is drawn.
constexpr bool IsTrans3DEnd(int progress) { return progress <= 0 || progress >= 1023; }
// The frame at an end: `first` whole and opaque at progress 0 and below,
// `last` from 1023 on; a null picture draws nothing (the capture left the
// right picture in the back buffer) and gives true.
bool DrawTrans3DEnd(ITexture* first, ITexture* last, int progress);

// ---- matrices (row vectors, translation in the fourth row) ----

D3DMATRIX Trans3DTranslation(float x, float y, float z);
// diag(s, s, 1, 1)
D3DMATRIX Trans3DScaling(float s);
// Angles in steps of the 512-step sine table.
// Rows (1, 0, 0), (0, cos, sin), (0, -sin, cos).
D3DMATRIX Trans3DRotationX(int angle);
// Rows (cos, 0, -sin), (0, 1, 0), (sin, 0, cos); mirrored: the signs of
// the sines swapped.
D3DMATRIX Trans3DRotationY(int angle, bool mirrored = false);
// Rows (cos, sin, 0), (-sin, cos, 0), (0, 0, 1).
D3DMATRIX Trans3DRotationZ(int angle);
// The product of the factors from left to right.
D3DMATRIX Trans3DProduct(std::initializer_list<D3DMATRIX> factors);
// T(-w/2, -h/2) x S(s) x T(w/2, h/2): scaling by s about the picture's centre.
D3DMATRIX Trans3DZoomAbout(float width, float height, float s);

// ---- device state ----

// Stage 0's minification and magnification filters (1 point, 2 linear).
void SetTrans3DFilter(CD3DDevice* device, int filter);

// ---- shrinking through the render target ----

// Which sides of a picture a shrink makes smaller.
struct Trans3DShrinkAxes {
    bool width, height;
};
// The picture's top-left part after a shrink of the w x h picture by n (at
// least 1) along the axes.
SIZE Trans3DShrunkSize(SIZE picture, int n, Trans3DShrinkAxes axes);
// Draws the whole w x h picture into the top-left `shrunk` part of the
// render target, then copies that part back into the picture's top-left
// corner: the picture's corner now holds its reduced copy.
void ShrinkTrans3DPicture(ITexture* picture, CD3DSurface* target, SIZE size, SIZE shrunk);
// Draws the picture's top-left `shrunk` part stretched over the whole w x h
// screen with the colour.
void StretchTrans3DPicture(ITexture* picture, SIZE size, SIZE shrunk, uint32_t colour);

}  // namespace DuruZudo
