// 4 x 4 matrices and 3-vectors in the Direct3D conventions: row vectors
// multiplied from the left (v x M), left-handed coordinates, the translation
// in the fourth row.  Every function writes the caller's out object and
// returns it.
#pragma once

#include "platform/d3d8/D3DTypes.h"

namespace TovoGameSDK4th::Base::Math {

// Four floats in order; callers use it for rectangles and colours.
struct Float4 {
    float v[4];
};

D3DMATRIX* MatrixSet(D3DMATRIX* out, float m11, float m12, float m13, float m14, float m21,
                     float m22, float m23, float m24, float m31, float m32, float m33, float m34,
                     float m41, float m42, float m43, float m44);
D3DMATRIX* MatrixIdentity(D3DMATRIX* out);
D3DMATRIX* MatrixTranslation(D3DMATRIX* out, float x, float y, float z);
D3DMATRIX* MatrixScaling(D3DMATRIX* out, float x, float y, float z);
// Angles in radians about the x, y and z axes (pitch, yaw, roll).
D3DMATRIX* MatrixRotationYawPitchRoll(D3DMATRIX* out, float aboutX, float aboutY, float aboutZ);
// Projection for a window of width x height; the horizontal scale is the
// width-to-height ratio times cot(fov / 2).
D3DMATRIX* MatrixPerspectiveFov(D3DMATRIX* out, float zNear, float zFar, float fov, int width,
                                int height);
// Left-handed view matrix looking from eye at at.
D3DMATRIX* MatrixLookAt(D3DMATRIX* out, const D3DVECTOR* eye, const D3DVECTOR* at,
                        const D3DVECTOR* up);
// out = left x right; out may be left or right.
D3DMATRIX* MatrixMultiply(const D3DMATRIX* left, D3DMATRIX* out, const D3DMATRIX* right);
float& MatrixElement(D3DMATRIX* m, int row, int column);
float MatrixElement(const D3DMATRIX* m, int row, int column);
bool MatrixEqual(const D3DMATRIX* a, const D3DMATRIX* b);

float Vec3Dot(const D3DVECTOR* a, const D3DVECTOR* b);
// 0 for the zero vector.
float Vec3Length(const D3DVECTOR* v);
// v / |v|; the zero vector gives the zero vector.  out may be v.
D3DVECTOR* Vec3Normalize(D3DVECTOR* out, const D3DVECTOR* v);
// a x b; out may be a or b.
D3DVECTOR* Vec3Cross(D3DVECTOR* out, const D3DVECTOR* a, const D3DVECTOR* b);
// Transforms the point v (w = 1) by m, divides by w, stores the result in v
// itself and copies it to out.
D3DVECTOR* TransformVector3(D3DVECTOR* v, D3DVECTOR* out, const D3DMATRIX* m);

Float4* MakeFloat4(Float4* out, float a, float b, float c, float d);

}  // namespace TovoGameSDK4th::Base::Math
