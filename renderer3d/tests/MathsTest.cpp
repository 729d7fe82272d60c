// The D3DX maths: row vectors, left-handed, clip depth 0..1, a then b in Multiply.
#include "tuk/device/Maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tuk {
namespace {

using namespace device;

void ExpectNear(const Matrix& expected, const Matrix& actual) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(expected.m[r][c], actual.m[r][c], 1e-5f) << "row " << r << " col " << c;
        }
    }
}

TEST(Maths, LookAtLHIsTheLeftHandedRowVectorMatrix) {
    const Vector3 eye{1, 2, 3};
    const Vector3 at{4, 0, -1};
    const Matrix view = LookAtLH(eye, at, {0, 1, 0});
    // z = normal(at - eye), x = normal(up x z), y = z x x, translation in row 3.
    const float zl = std::sqrt(9.f + 4.f + 16.f);
    const Vector3 z{3 / zl, -2 / zl, -4 / zl};
    const float xl = std::sqrt(z.z * z.z + z.x * z.x);
    const Vector3 x{z.z / xl, 0, -z.x / xl};
    const Vector3 y{z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x};
    auto dot = [](const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const Matrix expected{{{x.x, y.x, z.x, 0},
                           {x.y, y.y, z.y, 0},
                           {x.z, y.z, z.z, 0},
                           {-dot(x, eye), -dot(y, eye), -dot(z, eye), 1}}};
    ExpectNear(expected, view);
    // The eye maps to the origin, the target onto +z.
    const Vector4 e = Vec4Transform({eye.x, eye.y, eye.z, 1}, view);
    EXPECT_NEAR(e.x, 0, 1e-5f);
    EXPECT_NEAR(e.z, 0, 1e-5f);
    const Vector4 t = Vec4Transform({at.x, at.y, at.z, 1}, view);
    EXPECT_NEAR(t.x, 0, 1e-5f);
    EXPECT_NEAR(t.y, 0, 1e-5f);
    EXPECT_NEAR(t.z, zl, 1e-4f);
}

TEST(Maths, PerspectiveFovLHMapsNearToZeroAndFarToOne) {
    const float fov = std::numbers::pi_v<float> / 3;
    const Matrix p = PerspectiveFovLH(fov, 2.0f, 1.0f, 11.0f);
    const float ys = 1 / std::tan(fov / 2);
    const Matrix expected{{{ys / 2, 0, 0, 0},
                           {0, ys, 0, 0},
                           {0, 0, 11.0f / 10.0f, 1},
                           {0, 0, -11.0f / 10.0f, 0}}};
    ExpectNear(expected, p);
    const Vector4 nearPoint = Vec4Transform({0, 0, 1, 1}, p);
    const Vector4 farPoint = Vec4Transform({0, 0, 11, 1}, p);
    EXPECT_NEAR(nearPoint.z / nearPoint.w, 0, 1e-6f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1, 1e-6f);
}

TEST(Maths, MultiplyAppliesTheLeftMatrixFirst) {
    Matrix translate = Matrix::Identity();
    translate.m[3][0] = 5;
    Matrix scale = Matrix::Identity();
    scale.m[0][0] = 2;
    // (1 + 5) * 2 = 12, not 1 * 2 + 5 = 7.
    const Vector4 p = Vec4Transform({1, 0, 0, 1}, Multiply(translate, scale));
    EXPECT_FLOAT_EQ(p.x, 12);
    const Vector4 q = Vec4Transform({1, 0, 0, 1}, Multiply(scale, translate));
    EXPECT_FLOAT_EQ(q.x, 7);
}

TEST(Maths, InverseUndoesAndRefusesSingular) {
    const Matrix view = LookAtLH({3, 7, -2}, {0, 0, 0}, {0, 1, 0});
    Matrix inverse;
    float determinant = 0;
    ASSERT_TRUE(Inverse(&inverse, &determinant, view));
    EXPECT_NEAR(determinant, 1, 1e-5f);
    ExpectNear(Matrix::Identity(), Multiply(view, inverse));

    Matrix singular = Matrix::Identity();
    singular.m[2][2] = 0;
    Matrix untouched = Matrix::Identity();
    untouched.m[0][1] = 42;
    EXPECT_FALSE(Inverse(&untouched, &determinant, singular));
    EXPECT_EQ(determinant, 0);
    EXPECT_EQ(untouched.m[0][1], 42);
}

}  // namespace
}  // namespace tuk
