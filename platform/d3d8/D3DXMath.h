// The D3DX 8 maths helpers the engine calls.
#pragma once

#include "platform/d3d8/D3DTypes.h"

// Rotation by roll about z, then pitch about x, then yaw about y (row vectors,
// left-handed, angles in radians).
D3DMATRIX* D3DXMatrixRotationYawPitchRoll(D3DMATRIX* out, float yaw, float pitch, float roll);

// Transforms the point (x, y, z, 1) by `m` and divides the result by its w.
// `out` may be `v`.
D3DVECTOR* D3DXVec3TransformCoord(D3DVECTOR* out, const D3DVECTOR* v, const D3DMATRIX* m);
