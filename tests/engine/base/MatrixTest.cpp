/*
 * Checks the matrix and vector functions against results worked out by hand. The matrices act on
 * row vectors: translation sits in the fourth row, and in a product the left matrix applies first.
 * Transformed and the two Expect helpers carry most of the checks, by moving a point through a
 * matrix or by comparing its sixteen elements.
 */
#include "engine/base/Matrix.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace TovoGameSDK4th::Base::Math;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

void ExpectNear(const D3DVECTOR& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

// Expected values are listed row by row, so index 6 is row 1, column 2. The default tolerance of 0
// asks for exact values.
void ExpectMatrix(const D3DMATRIX& m, const float (&expected)[16], float tolerance = 0.0f) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(MatrixElement(&m, i / 4, i % 4), expected[i], tolerance) << "element " << i;
    }
}

D3DVECTOR Transformed(D3DVECTOR v, const D3DMATRIX& m) {
    D3DVECTOR out;
    TransformVector3(&v, &out, &m);
    EXPECT_EQ(v.x, out.x);  // the vector itself holds the result too
    return out;
}

TEST(Matrix, SetIsRowMajor) {
    D3DMATRIX m;
    EXPECT_EQ(MatrixSet(&m, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), &m);
    EXPECT_EQ(m._12, 2.0f);
    EXPECT_EQ(m._21, 5.0f);
    EXPECT_EQ(MatrixElement(&m, 3, 2), 15.0f);
    MatrixElement(&m, 3, 2) = -1.0f;
    EXPECT_EQ(m._43, -1.0f);
}

TEST(Matrix, ScaleThenTranslateAppliesLeftFirst) {
    D3DMATRIX scale, move, both;
    MatrixScaling(&scale, 2, 3, 4);
    MatrixTranslation(&move, 10, 20, 30);
    // The result is the middle argument, between the left and right operands. Scaling first gives
    // x = 1*2 + 10 = 12; the reverse product below gives (1 + 10)*2 = 22.
    MatrixMultiply(&scale, &both, &move);
    ExpectNear(Transformed({1, 1, 1}, both), 12, 23, 34);
    MatrixMultiply(&move, &both, &scale);
    ExpectNear(Transformed({1, 1, 1}, both), 22, 63, 124);
}

TEST(Matrix, MultiplyIntoItsOwnOperand) {
    D3DMATRIX a, b, expected, inPlace;
    MatrixSet(&a, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    MatrixSet(&b, 2, 0, 1, 0, 0, 1, 0, 3, 1, 1, 1, 1, 0, 0, 2, 1);
    MatrixMultiply(&a, &expected, &b);
    // Row 0 of a x b: (1*2 + 3*1, 2 + 3, 1 + 3 + 8, 6 + 3 + 4)
    EXPECT_EQ(expected._11, 5.0f);
    EXPECT_EQ(expected._12, 5.0f);
    EXPECT_EQ(expected._13, 12.0f);
    EXPECT_EQ(expected._14, 13.0f);
    // The output is the left operand here and the right one further down. Writing elements
    // straight into it would change values that later elements still need.
    inPlace = a;
    MatrixMultiply(&inPlace, &inPlace, &b);
    EXPECT_TRUE(MatrixEqual(&inPlace, &expected));
    inPlace = b;
    MatrixMultiply(&a, &inPlace, &inPlace);
    EXPECT_TRUE(MatrixEqual(&inPlace, &expected));
    EXPECT_FALSE(MatrixEqual(&a, &b));
}

TEST(Matrix, RotationAxesAndOrder) {
    D3DMATRIX m;
    // The angles come as pitch, yaw, roll, not in the order the function's name suggests.
    MatrixRotationYawPitchRoll(&m, 0, kPi / 2, 0);  // about y
    ExpectNear(Transformed({1, 0, 0}, m), 0, 0, -1);
    MatrixRotationYawPitchRoll(&m, kPi / 2, 0, 0);  // about x
    ExpectNear(Transformed({0, 1, 0}, m), 0, 0, 1);
    MatrixRotationYawPitchRoll(&m, 0, 0, kPi / 2);  // about z
    ExpectNear(Transformed({1, 0, 0}, m), 0, 1, 0);
    // Roll first, then pitch, then yaw: x goes to y, then y to z.
    MatrixRotationYawPitchRoll(&m, kPi / 2, 0, kPi / 2);
    ExpectNear(Transformed({1, 0, 0}, m), 0, 0, 1);
    // Roll takes x to y, pitch takes y to z, and yaw takes z back to x.
    MatrixRotationYawPitchRoll(&m, kPi / 2, kPi / 2, kPi / 2);
    ExpectNear(Transformed({1, 0, 0}, m), 1, 0, 0);
}

TEST(Matrix, PerspectiveFor800x600) {
    D3DMATRIX m;
    MatrixPerspectiveFov(&m, 1.0f, 101.0f, kPi / 2, 800, 600);
    // Far / (far - near), with near 1 and far 101. Depth after the divide by w = z is q - q/z: 0
    // at z = 1 and 1 at z = 101.
    const float q = 101.0f / 100.0f;
    ExpectMatrix(m, {4.0f / 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, q, 1, 0, 0, -q, 0}, 1e-6f);
}

TEST(Matrix, LookAt) {
    D3DMATRIX m;
    const D3DVECTOR eye{0, 0, -5}, at{0, 0, 0}, up{0, 1, 0};
    MatrixLookAt(&m, &eye, &at, &up);
    ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1});

    const D3DVECTOR side{4, 0, 0}, up2{0, 1, 0};
    MatrixLookAt(&m, &side, &at, &up2);  // looking down -x: the view's right is +z
    ExpectNear(Transformed({0, 0, 0}, m), 0, 0, 4);
    ExpectNear(Transformed({0, 0, 1}, m), 1, 0, 4);
    ExpectNear(Transformed({0, 2, 0}, m), 0, 2, 4);

    const D3DVECTOR along{0, 0, 1};  // up parallel to the view direction
    // With up parallel to the view, their cross product is zero and gives no right axis. The first
    // two columns come out as zeros instead of NaN.
    MatrixLookAt(&m, &at, &along, &along);
    ExpectMatrix(m, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

TEST(Matrix, Vectors) {
    const D3DVECTOR a{1, 2, 3}, b{4, 5, 6}, zero{0, 0, 0};
    EXPECT_EQ(Vec3Dot(&a, &b), 32.0f);
    D3DVECTOR out;
    Vec3Cross(&out, &a, &b);
    ExpectNear(out, -3, 6, -3);
    const D3DVECTOR v{3, 0, 4};
    EXPECT_EQ(Vec3Length(&v), 5.0f);
    EXPECT_EQ(Vec3Length(&zero), 0.0f);
    ExpectNear(*Vec3Normalize(&out, &v), 0.6f, 0, 0.8f);
    // Filled with ones first, so the zeros expected below must have been written by the call.
    out = {1, 1, 1};
    ExpectNear(*Vec3Normalize(&out, &zero), 0, 0, 0);
    Float4 f;
    EXPECT_EQ(MakeFloat4(&f, 1, 2, 3, 4)->v[3], 4.0f);
}

}  // namespace
