// tuk::Camera: the view and projection every model draw uses. Free mode looks along
// `direction`; follow mode takes eye and target from outside when given. The host sets it
// up; the render thread makes the committed matrices the ones in force (pass 0).
#pragma once

#include "tuk/DrawProc.h"
#include "tuk/device/Maths.h"

#include <cstdint>
#include <numbers>

namespace tuk {

constexpr uint8_t CAMERA_FREE = 0;
constexpr uint8_t CAMERA_FOLLOW = 1;

class Camera : public DrawProc {
public:
    Camera();

    // Render thread: the render halves become the matrices in force, this the camera.
    void Draw(const PassInfo* passInfo) override;
    // Host thread at the hand-over.
    void Commit() override;

    // Host thread: eye and target by the mode, then the host-half view and projection.
    void Update();
    // Host thread (window resize): aspect and the host-half projection.
    void SetAspect(float a);

    Matrix& View(int side);
    const Matrix& View(int side) const;
    Matrix& Projection(int side);
    const Matrix& Projection(int side) const;

    Matrix view[2];
    Matrix projection[2];
    Vector3 eye{0, 2, -10};
    Vector3 target{0, 0, 0};
    Vector3 direction{0, 0, 0};
    const Vector3* eyeSource = nullptr;
    const Vector3* targetSource = nullptr;
    uint8_t mode = CAMERA_FREE;
    float fov = std::numbers::pi_v<float> / 4;
    float aspect = 1;
    float nearPlane = 0.01f;
    float farPlane = 100;

    static constexpr Vector3 UP{0, 1, 0};

private:
    void ComputeProjection();
};

}  // namespace tuk
