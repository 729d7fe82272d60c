// The camera: defaults, modes, the plug-in's view of the arena, aspect, double buffering.
#include "EngineTest.h"

#include "tuk/Camera.h"

#include <cmath>
#include <numbers>

namespace tuk {
namespace {

using testing::EngineTest;

// Where a world point lands in normalised device coordinates.
Vector4 Project(const Camera& camera, const Vector3& p) {
    const Matrix vp = device::Multiply(camera.View(HOST_SIDE), camera.Projection(HOST_SIDE));
    const Vector4 clip = device::Vec4Transform({p.x, p.y, p.z, 1}, vp);
    return {clip.x / clip.w, clip.y / clip.w, clip.z / clip.w, clip.w};
}

class CameraTest : public EngineTest {};

TEST_F(CameraTest, Defaults) {
    Camera camera;
    EXPECT_FLOAT_EQ(camera.eye.y, 2);
    EXPECT_FLOAT_EQ(camera.eye.z, -10);
    EXPECT_EQ(camera.mode, CAMERA_FREE);
    EXPECT_FLOAT_EQ(camera.fov, std::numbers::pi_v<float> / 4);
    EXPECT_EQ(camera.View(HOST_SIDE), Matrix::Identity());
    EXPECT_EQ(camera.Projection(HOST_SIDE),
              device::PerspectiveFovLH(std::numbers::pi_v<float> / 4, 1, 0.01f, 100));
}

TEST_F(CameraTest, ThePlugInsViewOfTheArena) {
    Camera camera;
    camera.mode = CAMERA_FOLLOW;
    camera.eye = {0, 50, 10};
    camera.target = {0, 0, 0};
    camera.Update();
    camera.SetAspect(800.0f / 600.0f);

    // 50 above the floor, 10 along +z, looking at the centre: about 78.7 degrees down.
    const Matrix& view = camera.View(HOST_SIDE);
    const Vector3 forward{view.m[0][2], view.m[1][2], view.m[2][2]};
    const float below = std::atan2(-forward.y, std::hypot(forward.x, forward.z));
    EXPECT_NEAR(below * 180 / std::numbers::pi_v<float>, 78.69f, 0.01f);
    const Vector4 centre = Project(camera, {0, 0, 0});
    EXPECT_NEAR(centre.x, 0, 1e-5f);
    EXPECT_NEAR(centre.y, 0, 1e-5f);

    // A 20 x 10 map: column 0 is at x = -10 (right of the screen), the last at x = 9
    // (left); row 0 at z = -5 (upper side), the last row at z = 4 (lower side).
    EXPECT_GT(Project(camera, {-10, 0.5f, 0}).x, 0);
    EXPECT_LT(Project(camera, {9, 0.5f, 0}).x, 0);
    EXPECT_GT(Project(camera, {0, 0.5f, -5}).y, 0);
    EXPECT_LT(Project(camera, {0, 0.5f, 4}).y, 0);
    // Depth grows away from the eye, within 0..1.
    const Vector4 nearer = Project(camera, {0, 10, 2});
    EXPECT_GT(nearer.z, 0);
    EXPECT_LT(nearer.z, centre.z);
    EXPECT_LT(centre.z, 1);
}

TEST_F(CameraTest, ModesChooseEyeAndTarget) {
    Camera free;
    free.eye = {1, 2, 3};
    free.direction = {0, 0, 1};
    free.Update();
    EXPECT_FLOAT_EQ(free.target.z, 4);

    Camera follow;
    follow.mode = CAMERA_FOLLOW;
    follow.eye = {5, 5, 5};
    follow.target = {1, 1, 1};
    follow.Update();   // both sources null: eye and target stay
    EXPECT_FLOAT_EQ(follow.eye.x, 5);
    EXPECT_FLOAT_EQ(follow.target.x, 1);
    const Vector3 eyeSource{7, 8, 9};
    follow.eyeSource = &eyeSource;
    follow.Update();
    EXPECT_FLOAT_EQ(follow.eye.z, 9);
    EXPECT_FLOAT_EQ(follow.target.x, 1);

    Camera other;
    other.mode = 2;
    other.eye = {1, 1, 1};
    other.direction = {1, 0, 0};
    other.Update();
    EXPECT_FLOAT_EQ(other.target.x, 0);
}

TEST_F(CameraTest, ResizeSetsTheAspectOfCameraZero) {
    Camera first;
    Camera second;
    Scene::Instance().cameras = {&first, &second};
    ASSERT_TRUE(MakeWindow());
    EXPECT_FLOAT_EQ(first.aspect, 800.0f / 600.0f);
    Window::Instance().Resize(400, 400);
    EXPECT_FLOAT_EQ(first.aspect, 1);
    Window::Instance().Resize(300, 0);
    EXPECT_FLOAT_EQ(first.aspect, 300);
    EXPECT_EQ(Window::Instance().Params()->height, 1);
    EXPECT_FLOAT_EQ(second.aspect, 1);
    EXPECT_EQ(first.Projection(HOST_SIDE),
              device::PerspectiveFovLH(first.fov, 300, first.nearPlane, first.farPlane));
}

TEST_F(CameraTest, TheRenderHalfChangesOnlyAtCommit) {
    Camera camera;
    camera.eye = {3, 4, 5};
    camera.direction = {0, 0, 1};
    camera.Update();
    EXPECT_EQ(camera.View(RENDER_SIDE), Matrix::Identity());
    camera.Commit();
    Render::Instance().Sync(false);   // no render thread: only the halves swap
    EXPECT_EQ(camera.View(RENDER_SIDE), device::LookAtLH({3, 4, 5}, {3, 4, 6}, {0, 1, 0}));
    camera.SetAspect(2);
    EXPECT_NE(camera.Projection(HOST_SIDE), camera.Projection(RENDER_SIDE));
}

}  // namespace
}  // namespace tuk
