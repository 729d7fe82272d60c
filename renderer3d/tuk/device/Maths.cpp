// GLM does the work. A row-major, row-vector matrix has the same memory as GLM's
// column-major, column-vector matrix of the same transform, so the two are copied as they
// stand and only the order of products changes.
#include "tuk/device/Maths.h"

#include <cstring>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

namespace tuk {
namespace {

glm::mat4 ToGlm(const Matrix& m) {
    glm::mat4 g;
    std::memcpy(&g[0][0], &m.m[0][0], sizeof(m.m));
    return g;
}

Matrix FromGlm(const glm::mat4& g) {
    Matrix m;
    std::memcpy(&m.m[0][0], &g[0][0], sizeof(m.m));
    return m;
}

glm::vec3 ToGlm(const Vector3& v) { return {v.x, v.y, v.z}; }

}  // namespace

Matrix Matrix::Identity() {
    return FromGlm(glm::mat4(1.0f));
}

bool operator==(const Matrix& a, const Matrix& b) {
    return std::memcmp(a.m, b.m, sizeof(a.m)) == 0;
}

namespace device {

Matrix LookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up) {
    return FromGlm(glm::lookAtLH(ToGlm(eye), ToGlm(at), ToGlm(up)));
}

Matrix PerspectiveFovLH(float fovY, float aspect, float nearPlane, float farPlane) {
    return FromGlm(glm::perspectiveLH_ZO(fovY, aspect, nearPlane, farPlane));
}

bool Inverse(Matrix* out, float* determinant, const Matrix& m) {
    const glm::mat4 g = ToGlm(m);
    const float det = glm::determinant(g);
    if (determinant) {
        *determinant = det;
    }
    if (det == 0.0f) {
        return false;
    }
    *out = FromGlm(glm::inverse(g));
    return true;
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
    return FromGlm(ToGlm(b) * ToGlm(a));
}

Vector4 Vec4Transform(const Vector4& v, const Matrix& m) {
    const glm::vec4 r = ToGlm(m) * glm::vec4(v.x, v.y, v.z, v.w);
    return {r.x, r.y, r.z, r.w};
}

}  // namespace device
}  // namespace tuk
