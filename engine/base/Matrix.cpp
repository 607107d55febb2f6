/*
 * Computes matrices and vectors in plain float arithmetic and leaves just the Euler rotation and
 * the point transform to D3DX. Identity and translation both start from MatrixScaling, while
 * MatrixLookAt is put together from the Vec3 helpers and MatrixSet. No state is kept between
 * calls; results go through the caller's pointers, which must be valid.
 */
#include "engine/base/Matrix.h"

#include <cmath>

#include "platform/d3d8/D3DXMath.h"

namespace TovoGameSDK4th::Base::Math {

D3DMATRIX* MatrixSet(D3DMATRIX* out, float m11, float m12, float m13, float m14, float m21,
                     float m22, float m23, float m24, float m31, float m32, float m33, float m34,
                     float m41, float m42, float m43, float m44) {
    const float values[16] = {m11, m12, m13, m14, m21, m22, m23, m24,
                              m31, m32, m33, m34, m41, m42, m43, m44};
    // i / 4 is the row and i % 4 the column: values[6], which is m23, lands in m[1][2].
    for (int i = 0; i < 16; ++i) out->m[i / 4][i % 4] = values[i];
    return out;
}

D3DMATRIX* MatrixIdentity(D3DMATRIX* out) { return MatrixScaling(out, 1.0f, 1.0f, 1.0f); }

D3DMATRIX* MatrixTranslation(D3DMATRIX* out, float x, float y, float z) {
    MatrixIdentity(out);
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}

D3DMATRIX* MatrixScaling(D3DMATRIX* out, float x, float y, float z) {
    *out = D3DMATRIX{};
    out->_11 = x;
    out->_22 = y;
    out->_33 = z;
    out->_44 = 1.0f;
    return out;
}

D3DMATRIX* MatrixRotationYawPitchRoll(D3DMATRIX* out, float aboutX, float aboutY, float aboutZ) {
    // D3DX takes the angle about y first, so the first two angles change places.
    return D3DXMatrixRotationYawPitchRoll(out, aboutY, aboutX, aboutZ);
}

D3DMATRIX* MatrixPerspectiveFov(D3DMATRIX* out, float zNear, float zFar, float fov, int width,
                                int height) {
    const float cot = 1.0f / std::tan(fov / 2.0f);
    // Depth zNear maps to 0 and zFar to 1 after the division by w, so the two must differ. With 1
    // and 101, q is 1.01 and depth 101 gives (101 * 1.01 - 1.01) / 101 = 1.
    const float q = zFar / (zFar - zNear);
    *out = D3DMATRIX{};
    out->_11 = static_cast<float>(width) / static_cast<float>(height) * cot;
    out->_22 = cot;
    out->_33 = q;
    out->_34 = 1.0f;
    out->_43 = -q * zNear;
    return out;
}

D3DMATRIX* MatrixLookAt(D3DMATRIX* out, const D3DVECTOR* eye, const D3DVECTOR* at,
                        const D3DVECTOR* up) {
    D3DVECTOR x, y, z = {at->x - eye->x, at->y - eye->y, at->z - eye->z};
    Vec3Normalize(&z, &z);
    // up must not be parallel to the view direction: the cross product would have no usable
    // length, and y is built from x.
    Vec3Normalize(&x, Vec3Cross(&x, up, &z));
    // z and x are perpendicular unit vectors, so y needs no normalizing.
    Vec3Cross(&y, &z, &x);
    return MatrixSet(out, x.x, y.x, z.x, 0.0f, x.y, y.y, z.y, 0.0f, x.z, y.z, z.z, 0.0f,
                     -Vec3Dot(&x, eye), -Vec3Dot(&y, eye), -Vec3Dot(&z, eye), 1.0f);
}

D3DMATRIX* MatrixMultiply(const D3DMATRIX* left, D3DMATRIX* out, const D3DMATRIX* right) {
    // Summed into a local, since writing straight to out could change elements of left or right
    // that are still to be read.
    D3DMATRIX product;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += left->m[r][k] * right->m[k][c];
            product.m[r][c] = sum;
        }
    }
    *out = product;
    return out;
}

float& MatrixElement(D3DMATRIX* m, int row, int column) { return m->m[row][column]; }
float MatrixElement(const D3DMATRIX* m, int row, int column) { return m->m[row][column]; }

bool MatrixEqual(const D3DMATRIX* a, const D3DMATRIX* b) {
    for (int i = 0; i < 16; ++i) {
        // Compared exactly, without tolerance; a NaN element makes even a matrix unequal to
        // itself.
        if (a->m[i / 4][i % 4] != b->m[i / 4][i % 4]) return false;
    }
    return true;
}

float Vec3Dot(const D3DVECTOR* a, const D3DVECTOR* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

float Vec3Length(const D3DVECTOR* v) {
    const float squares = Vec3Dot(v, v);
    return squares == 0.0f ? 0.0f : std::sqrt(squares);
}

D3DVECTOR* Vec3Normalize(D3DVECTOR* out, const D3DVECTOR* v) {
    const float length = Vec3Length(v);
    if (length == 0.0f) {
        *out = D3DVECTOR{};
        return out;
    }
    *out = D3DVECTOR{v->x / length, v->y / length, v->z / length};
    return out;
}

D3DVECTOR* Vec3Cross(D3DVECTOR* out, const D3DVECTOR* a, const D3DVECTOR* b) {
    *out = D3DVECTOR{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z,
                     a->x * b->y - a->y * b->x};
    return out;
}

D3DVECTOR* TransformVector3(D3DVECTOR* v, D3DVECTOR* out, const D3DMATRIX* m) {
    D3DXVec3TransformCoord(v, v, m);
    *out = *v;
    return out;
}

Float4* MakeFloat4(Float4* out, float a, float b, float c, float d) {
    *out = Float4{{a, b, c, d}};
    return out;
}

}  // namespace TovoGameSDK4th::Base::Math
