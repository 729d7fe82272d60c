#include "tuk/Camera.h"

#include "tuk/DoubleBuffer.h"
#include "tuk/Render.h"

namespace tuk {

Camera::Camera() {
    // Both halves start defined: the render half is read before the first commit only if
    // someone draws without one, and then it must not be garbage.
    view[0] = view[1] = Matrix::Identity();
    projection[0] = projection[1] = device::PerspectiveFovLH(fov, aspect, nearPlane, farPlane);
}

void Camera::ComputeProjection() {
    projection[HalfOf(HOST_SIDE)] = device::PerspectiveFovLH(fov, aspect, nearPlane, farPlane);
}

void Camera::Update() {
    if (mode == CAMERA_FREE) {
        target = {eye.x + direction.x, eye.y + direction.y, eye.z + direction.z};
    } else if (mode == CAMERA_FOLLOW) {
        if (eyeSource) {
            eye = *eyeSource;
        }
        if (targetSource) {
            target = *targetSource;
        }
    }
    view[HalfOf(HOST_SIDE)] = device::LookAtLH(eye, target, UP);
    ComputeProjection();
}

void Camera::SetAspect(float a) {
    aspect = a;
    ComputeProjection();
}

void Camera::Draw(const PassInfo*) {
    Render::Instance().UseCamera(this, &view[HalfOf(RENDER_SIDE)], &projection[HalfOf(RENDER_SIDE)]);
}

void Camera::Commit() {
    view[HalfOf(RENDER_SIDE)] = view[HalfOf(HOST_SIDE)];
    projection[HalfOf(RENDER_SIDE)] = projection[HalfOf(HOST_SIDE)];
}

Matrix& Camera::View(int side) { return view[HalfOf(side)]; }
const Matrix& Camera::View(int side) const { return view[HalfOf(side)]; }
Matrix& Camera::Projection(int side) { return projection[HalfOf(side)]; }
const Matrix& Camera::Projection(int side) const { return projection[HalfOf(side)]; }

}  // namespace tuk
