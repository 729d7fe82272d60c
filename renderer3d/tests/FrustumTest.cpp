// The frustum test: plane order, normalisation and the first-touch early exit.
#include "tuk/Frustum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tuk {
namespace {

// A camera at the origin looking along +z, 90 degrees wide, near 1, far 100.
Matrix Projection() {
    return device::PerspectiveFovLH(std::numbers::pi_v<float> / 2, 1, 1, 100);
}

TEST(Frustum, PlanesComeLeftRightTopBottomNearFar) {
    const auto planes = FrustumPlanes(Projection());
    const float s = 1 / std::sqrt(2.0f);
    const Vector4 expected[6] = {{s, 0, s, 0},  {-s, 0, s, 0}, {0, -s, s, 0},
                                 {0, s, s, 0},  {0, 0, 1, -1}, {0, 0, -1, 100}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(planes[i].x, expected[i].x, 1e-5f) << "plane " << i;
        EXPECT_NEAR(planes[i].y, expected[i].y, 1e-5f) << "plane " << i;
        EXPECT_NEAR(planes[i].z, expected[i].z, 1e-5f) << "plane " << i;
        EXPECT_NEAR(planes[i].w, expected[i].w, 1e-3f) << "plane " << i;
    }
}

TEST(Frustum, SpheresInsideOutsideAndOnTheFirstPlane) {
    const Matrix m = Projection();
    struct Case {
        const char* what;
        Vector4 sphere;
        bool drawn;
    } cases[] = {
        {"in front", {0, 0, 10, 1}, true},
        {"wholly behind the left plane", {-20, 0, 10, 1}, false},
        {"wholly beyond the far plane only", {0, 0, 200, 1}, false},
        {"wholly behind the camera", {0, 0, -10, 1}, false},
        // On the left plane, far beyond the far plane: the first touch draws it.
        {"touching the left plane, beyond far", {-200, 0, 200, 1}, true},
        {"touching the far plane from outside", {0, 0, 100.5f, 1}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SphereInFrustum(m, c.sphere), c.drawn) << c.what;
    }
}

}  // namespace
}  // namespace tuk
