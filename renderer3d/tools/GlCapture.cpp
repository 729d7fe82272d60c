#include "GlCapture.h"

#include "tuk/DoubleBuffer.h"
#include "tuk/Render.h"
#include "tuk/Scene.h"
#include "tuk/Shader.h"
#include "tuk/Window.h"

#include <stb_image_write.h>

namespace tuk::testing {

device::GlDevice* CurrentGlDevice() {
    Render* render = Render::Live();
    return render ? dynamic_cast<device::GlDevice*>(render->Device()) : nullptr;
}

void ResetGlEngine() {
    Render::Instance().Release();
    // The shaders outlive every window; their device objects belong to the one that goes.
    for (Shader* shader : {&DefaultShader(), &ShadowShader(), &SceneShader()}) {
        shader->GetVertexShader().Set(nullptr);
        shader->GetPixelShader().Set(nullptr);
    }
    Window::Instance().Destroy();
    // The quit message the window left behind belongs to that window's life.
    device::Message message;
    while (device::ThePlatform().PeekMessage(&message)) {
    }
    Scene& scene = Scene::Instance();
    scene.cameras.clear();
    scene.models.clear();
    scene.overlays.clear();
    scene.batches.clear();
}

void PopulateSnapshot(std::vector<int32_t>& cells, int32_t width, int32_t height) {
    auto put = [&](int32_t x, int32_t y, int32_t flags) {
        if (x >= 0 && y >= 0 && x < width && y < height) {
            cells[size_t(y) * size_t(width) + size_t(x)] |= flags;
        }
    };
    put(6, 3, CELL_BLUE | 0x10);
    put(10, 9, CELL_BLUE | 0x08);
    put(4, 15, CELL_BLUE | 0x10);
    put(2, 20, CELL_DEAD);
    put(25, 5, CELL_RED | 0x01);
    put(20, 9, CELL_RED | 0x80);
    put(27, 15, CELL_RED | 0x80);
    put(26, 21, CELL_RED | 0x02);
    for (int32_t x = 11; x <= 16; ++x) {
        put(x, 9, CELL_SHOT);
    }
    put(17, 13, CELL_GRENADE);
}

ArenaCapture::ArenaCapture(bool vsync) : view(std::make_unique<ArenaView>()) {
    view->vsync = vsync;
    SExchange start{};
    start.command = RENDER_START;
    RenderCommand(*view, &start);
    if (device::GlDevice* device = CurrentGlDevice()) {
        device->CaptureFrames(true);
    }
}

ArenaCapture::~ArenaCapture() {
    view.reset();
    ResetGlEngine();
}

bool ArenaCapture::HasDevice() const {
    return CurrentGlDevice() != nullptr;
}

int ArenaCapture::Frame(int32_t width, int32_t height, const std::vector<int32_t>& cells) {
    SExchange frame{};
    frame.command = RENDER_FRAME;
    frame.width = width;
    frame.height = height;
    frame.cells = const_cast<int32_t*>(cells.data());
    return RenderCommand(*view, &frame);
}

device::GlImage ArenaCapture::Stop() {
    SExchange stop{};
    stop.command = RENDER_STOP;
    RenderCommand(*view, &stop);
    device::GlDevice* device = CurrentGlDevice();
    return device ? device->LastFrame() : device::GlImage{};
}

device::GlImage ArenaCapture::Latest() const {
    device::GlDevice* device = CurrentGlDevice();
    return device ? device->LastFrame() : device::GlImage{};
}

ArenaCapture::Pixel ArenaCapture::Project(const Vector3& point, uint32_t width,
                                          uint32_t height) const {
    const Matrix viewProjection = device::Multiply(view->camera.View(HOST_SIDE),
                                                   view->camera.Projection(HOST_SIDE));
    const Vector4 clip = device::Vec4Transform({point.x, point.y, point.z, 1}, viewProjection);
    const float x = clip.x / clip.w;
    const float y = clip.y / clip.w;
    return {int32_t((x * 0.5f + 0.5f) * float(width)),
            int32_t((0.5f - y * 0.5f) * float(height))};
}

bool WritePng(const device::GlImage& image, const char* path) {
    if (image.pixels.empty()) {
        return false;
    }
    std::vector<unsigned char> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (uint32_t argb : image.pixels) {
        rgb.push_back(static_cast<unsigned char>(argb >> 16));
        rgb.push_back(static_cast<unsigned char>(argb >> 8));
        rgb.push_back(static_cast<unsigned char>(argb));
    }
    return stbi_write_png(path, int(image.width), int(image.height), 3, rgb.data(),
                          int(image.width) * 3) != 0;
}

}  // namespace tuk::testing
