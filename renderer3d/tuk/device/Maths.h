// The matrix and vector maths the engine needs, with Direct3D's conventions: row vectors
// (a point p is transformed as p x M), matrices stored row by row, left-handed space, clip
// depth 0 at the near plane and 1 at the far plane.
//
// Not a general maths library: only the five operations the engine uses, each matching the
// D3DX function of the same name.
#pragma once

namespace tuk {

struct Vector3 {
    float x, y, z;
};

struct Vector4 {
    float x, y, z, w;
};

struct Matrix {
    float m[4][4];   // m[row][column]

    static Matrix Identity();
};

bool operator==(const Matrix& a, const Matrix& b);

namespace device {

// View matrix of an eye at `eye` looking at `at`, with `up` pointing up.
Matrix LookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up);
// Projection with vertical field of view fovY (radians), aspect width / height.
Matrix PerspectiveFovLH(float fovY, float aspect, float nearPlane, float farPlane);
// The inverse of m into out and its determinant (when asked); false, out untouched, when m
// is singular.
bool Inverse(Matrix* out, float* determinant, const Matrix& m);
// a then b: p x Multiply(a, b) = (p x a) x b.
Matrix Multiply(const Matrix& a, const Matrix& b);
// v x m.
Vector4 Vec4Transform(const Vector4& v, const Matrix& m);

}  // namespace device
}  // namespace tuk
