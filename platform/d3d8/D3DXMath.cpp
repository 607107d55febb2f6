/*
 * Builds a rotation matrix from three angles and carries points through a 4 x 4 matrix with the
 * divide by w.
 */
#include "platform/d3d8/D3DXMath.h"

#include <cmath>

D3DMATRIX* D3DXMatrixRotationYawPitchRoll(D3DMATRIX* out, float yaw, float pitch, float roll) {
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    const float sp = std::sin(pitch), cp = std::cos(pitch);
    const float sr = std::sin(roll), cr = std::cos(roll);
    // Rz(roll) x Rx(pitch) x Ry(yaw), multiplied out.
    *out = D3DMATRIX{};
    // With all three angles 0 the sines vanish and the cosines are 1, which leaves the identity.
    out->_11 = cr * cy + sr * sp * sy;
    out->_12 = sr * cp;
    out->_13 = sr * sp * cy - cr * sy;
    out->_21 = cr * sp * sy - sr * cy;
    out->_22 = cr * cp;
    out->_23 = sr * sy + cr * sp * cy;
    out->_31 = cp * sy;
    out->_32 = -sp;
    out->_33 = cp * cy;
    out->_44 = 1.0f;
    return out;
}

D3DVECTOR* D3DXVec3TransformCoord(D3DVECTOR* out, const D3DVECTOR* v, const D3DMATRIX* m) {
    const float x = v->x, y = v->y, z = v->z;
    // All four sums are finished before out is written, so out may alias v.
    float r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = x * m->m[0][c] + y * m->m[1][c] + z * m->m[2][c] + m->m[3][c];
    out->x = r[0] / r[3];
    out->y = r[1] / r[3];
    out->z = r[2] / r[3];
    return out;
}
