/*
 * Checks two matrix helpers against independent arithmetic: the yaw-pitch-roll matrix against a
 * product of three elementary rotations built here, and the coordinate transform against quotients
 * worked by hand.
 */
#include "platform/d3d8/D3DXMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

D3DMATRIX Product(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX p{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) p.m[r][c] += a.m[r][k] * b.m[k][c];
    return p;
}

// The elementary rotations of a left-handed, row-vector world.
D3DMATRIX Rotation(int axis, float a) {
    const float c = std::cos(a), s = std::sin(a);
    D3DMATRIX m{};
    m._44 = 1;
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m.m[axis][axis] = 1;
    m.m[i][i] = c;
    m.m[j][j] = c;
    // With row vectors, row i is the image of axis i, so +s here turns axis i toward axis j;
    // swapping the signs would reverse every rotation.
    m.m[i][j] = s;
    m.m[j][i] = -s;
    return m;
}

TEST(D3DXMath, YawPitchRollIsRollThenPitchThenYaw) {
    const float angles[][3] = {{0.3f, -1.1f, 2.5f}, {1.0f, 0.0f, 0.0f}, {-2.0f, 0.7f, -0.4f}};
    for (const auto& a : angles) {
        const float yaw = a[0], pitch = a[1], roll = a[2];
        D3DMATRIX m;
        EXPECT_EQ(D3DXMatrixRotationYawPitchRoll(&m, yaw, pitch, roll), &m);
        // Row vectors meet the leftmost factor first, so roll stands on the left.
        const D3DMATRIX expected =
            Product(Product(Rotation(2, roll), Rotation(0, pitch)), Rotation(1, yaw));
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m.m[i / 4][i % 4], expected.m[i / 4][i % 4], 1e-5f);
    }
    // Yaw alone turns +x toward -z.
    D3DMATRIX yaw;
    D3DXMatrixRotationYawPitchRoll(&yaw, 1.5707963f, 0, 0);
    EXPECT_NEAR(yaw._13, -1.0f, 1e-6f);
}

TEST(D3DXMath, TransformCoordDividesByW) {
    D3DMATRIX m{};
    m._11 = 2;
    m._22 = 2;
    m._33 = 2;
    m._34 = 1;  // w = z + 1
    m._41 = 1;
    m._44 = 1;
    D3DVECTOR v{1, 2, 3};
    // Sharing input and output requires all of v to be read before any is written: (1, 2, 3) gives
    // (3, 4, 6) with w = 4.
    D3DVECTOR* r = D3DXVec3TransformCoord(&v, &v, &m);  // in place
    EXPECT_EQ(r, &v);
    EXPECT_FLOAT_EQ(v.x, 3.0f / 4);
    EXPECT_FLOAT_EQ(v.y, 4.0f / 4);
    EXPECT_FLOAT_EQ(v.z, 6.0f / 4);
}

}  // namespace
