// Frames drawn by the real engine on the OpenGL device and read back, in a window of a
// virtual X server with Mesa's software rasteriser: what a person watching would see.
// Runs in the arena directory (the real textures and shaders).
#include "GlCapture.h"
#include "TestMap.h"
#include "TempDirectory.h"

#include "tuk/Camera.h"
#include "tuk/Font.h"
#include "tuk/Render.h"
#include "tuk/Scene.h"
#include "tuk/Shader.h"
#include "tuk/Window.h"
#include "tuk/device/gl/GlPlatform.h"

#include <gtest/gtest.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace tuk::testing {
namespace {

using device::GlImage;

struct Rgb {
    int r, g, b;
};

Rgb RgbOf(uint32_t argb) {
    return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
}

// Strong, clean hues: the item colours, never the grey floor, the bricks or the sky.
bool IsBlue(Rgb c) { return c.b > 60 && c.r * 4 < c.b && c.g * 4 < c.b; }
bool IsRed(Rgb c) { return c.r > 60 && c.g * 4 < c.r && c.b * 4 < c.r; }
bool IsMagenta(Rgb c) { return c.r > 60 && c.b > 60 && c.g * 4 < std::min(c.r, c.b); }
bool IsYellow(Rgb c) { return c.r > 60 && c.g > 60 && c.b * 4 < std::min(c.r, c.g); }

size_t Count(const GlImage& image, const std::function<bool(Rgb)>& is) {
    return size_t(std::count_if(image.pixels.begin(), image.pixels.end(),
                                [&](uint32_t p) { return is(RgbOf(p)); }));
}

// Whether most of the 5 x 5 pixels around p have the hue.
bool AroundIs(const GlImage& image, ArenaCapture::Pixel p, const std::function<bool(Rgb)>& is) {
    int hits = 0;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const int x = std::clamp(p.x + dx, 0, int(image.width) - 1);
            const int y = std::clamp(p.y + dy, 0, int(image.height) - 1);
            hits += is(RgbOf(image.At(uint32_t(x), uint32_t(y)))) ? 1 : 0;
        }
    }
    return hits > 12;
}

int Brightness(uint32_t argb) {
    const Rgb c = RgbOf(argb);
    return c.r + c.g + c.b;
}


// Draws a few frames of the map and returns the last one with the capture that drew it.
GlImage Draw(ArenaCapture& capture, const Map& map, int frames = 2) {
    EXPECT_TRUE(capture.HasDevice());
    for (int i = 0; i < frames; ++i) {
        EXPECT_EQ(capture.Frame(map.width, map.height, map.cells), 1);
    }
    GlImage image = capture.Stop();
    EXPECT_EQ(image.width, 800u);
    EXPECT_EQ(image.height, 600u);
    return image;
}

Vector3 World(const Map& map, int32_t x, int32_t y, float height = 0.5f) {
    return {float(x - (map.width >> 1)), height, float(y - (map.height >> 1))};
}

TEST(GlShaders, AllSixShaderFilesCompileAndLink) {
    ArenaCapture capture;
    ASSERT_TRUE(capture.HasDevice());
    Map map(3, 3);
    capture.Frame(map.width, map.height, map.cells);
    for (Shader* shader : {&DefaultShader(), &ShadowShader(), &SceneShader()}) {
        const std::string log = CurrentGlDevice()->LastShaderLog();
        EXPECT_NE(shader->GetVertexShader().Object(), nullptr) << log;
        EXPECT_NE(shader->GetPixelShader().Object(), nullptr) << log;
        EXPECT_EQ(shader->GetVertexFormat().Stride(), 36);
    }
    capture.Stop();
    EXPECT_EQ(CurrentGlDevice()->LastShaderLog(), "");
}

TEST(GlArena, BotsAreBlueAndRedSpheresWhereTheyStandColumnZeroOnTheRight) {
    ArenaCapture capture;
    Map map(9, 5);
    map.Put(1, 2, CELL_BLUE).Put(7, 2, CELL_RED);
    const GlImage image = Draw(capture, map);
    ASSERT_FALSE(image.pixels.empty());

    const auto blue = capture.Project(World(map, 1, 2), image.width, image.height);
    const auto red = capture.Project(World(map, 7, 2), image.width, image.height);
    EXPECT_TRUE(AroundIs(image, blue, IsBlue)) << blue.x << "," << blue.y;
    EXPECT_TRUE(AroundIs(image, red, IsRed)) << red.x << "," << red.y;
    // Column 1 lands right of the middle, column 7 left of it.
    EXPECT_GT(blue.x, int(image.width) / 2 + 20);
    EXPECT_LT(red.x, int(image.width) / 2 - 20);

    // No blue or red anywhere else: each sphere covers a small disc around its point.
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const Rgb c = RgbOf(image.At(x, y));
            const int nearBlue = std::max(std::abs(int(x) - blue.x), std::abs(int(y) - blue.y));
            const int nearRed = std::max(std::abs(int(x) - red.x), std::abs(int(y) - red.y));
            if (IsBlue(c)) {
                ASSERT_LT(nearBlue, 25) << "blue at " << x << "," << y;
            }
            if (IsRed(c)) {
                ASSERT_LT(nearRed, 25) << "red at " << x << "," << y;
            }
        }
    }
}

TEST(GlArena, GrenadesAndShotsAreSmallerThanBots) {
    ArenaCapture capture;
    Map map(9, 5);
    map.Put(3, 2, CELL_BLUE).Put(4, 2, CELL_GRENADE).Put(5, 2, CELL_SHOT);
    const GlImage image = Draw(capture, map);
    const size_t bot = Count(image, IsBlue);
    const size_t grenade = Count(image, IsMagenta);
    const size_t shot = Count(image, IsYellow);
    ASSERT_GT(bot, 80u);
    // Half the radius: about a quarter of the area.
    for (size_t small : {grenade, shot}) {
        EXPECT_GT(small, bot / 10);
        EXPECT_LT(small, bot * 45 / 100);
    }
    const auto grenadeAt = capture.Project(World(map, 4, 2), image.width, image.height);
    const auto shotAt = capture.Project(World(map, 5, 2), image.width, image.height);
    EXPECT_TRUE(AroundIs(image, grenadeAt, IsMagenta));
    EXPECT_TRUE(AroundIs(image, shotAt, IsYellow));
}

TEST(GlArena, AWallInTheShadowOfAnotherIsDarker) {
    // The light stands above the near side of the arena; shadows fall away from it, towards
    // row 0. The wall at (4, 0) faces the light with the side the camera sees; the wall at
    // (4, 2) stands between them, one free cell away.
    Map alone(9, 33);
    alone.Put(4, 0, CELL_WALL);
    Map shaded = alone;
    shaded.Put(4, 2, CELL_WALL);

    // Points low on the lit side of the far wall, across its width.
    std::vector<Vector3> face;
    for (float x : {-0.2f, 0.0f, 0.2f}) {
        const Vector3 p = World(alone, 4, 0, 0.2f);
        face.push_back({p.x + x, p.y, p.z + 0.5f});
    }

    GlImage lit;
    std::vector<ArenaCapture::Pixel> pixels;
    {
        ArenaCapture capture;
        lit = Draw(capture, alone);
        for (const Vector3& p : face) {
            pixels.push_back(capture.Project(p, lit.width, lit.height));
        }
    }
    GlImage dark;
    {
        ArenaCapture capture;
        dark = Draw(capture, shaded);
    }
    ASSERT_FALSE(lit.pixels.empty());
    ASSERT_FALSE(dark.pixels.empty());
    for (const auto& p : pixels) {
        const int litValue = Brightness(lit.At(uint32_t(p.x), uint32_t(p.y)));
        const int darkValue = Brightness(dark.At(uint32_t(p.x), uint32_t(p.y)));
        EXPECT_LT(darkValue * 100, litValue * 85) << "at " << p.x << "," << p.y;
        // Brick in both: the wall's face, not the floor beside it.
        for (const GlImage* image : {&lit, &dark}) {
            const Rgb c = RgbOf(image->At(uint32_t(p.x), uint32_t(p.y)));
            EXPECT_GT(c.r * 2, c.g * 3) << "not a brick at " << p.x << "," << p.y;
        }
    }
}

TEST(GlArena, TheWallsKeptShadowShadesLaterFramesAsTheFirst) {
    // The first frame draws the walls into the shadow map; later ones copy in the depth
    // kept from it and draw only the items.
    Map map(9, 33);
    for (int32_t y = 0; y < 33; y += 3) {
        map.Put(y % 9, y, CELL_WALL);
        map.Put((y + 4) % 9, y + 1, CELL_BLUE);
    }
    GlImage first;
    {
        ArenaCapture capture;
        first = Draw(capture, map, 1);
    }
    GlImage third;
    {
        ArenaCapture capture;
        third = Draw(capture, map, 3);
    }
    ASSERT_FALSE(first.pixels.empty());
    EXPECT_TRUE(first.pixels == third.pixels);
}

// The engine without the arena: a camera and what a test registers, in the plug-in's
// window, drawn by the render thread.
class GlEngine : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGlEngine();
        camera.eye = {0, 0, -10};
        camera.Update();
        Scene::Instance().cameras.push_back(&camera);
        params = {.x = 100, .y = 100, .width = 800, .height = 600, .title = "test",
                  .fullScreen = 0, .colourBits = 32, .depthBits = 16, .vsync = 1};
        ASSERT_TRUE(Window::Instance().Create(&params));
        ASSERT_NE(CurrentGlDevice(), nullptr);
        CurrentGlDevice()->CaptureFrames(true);
    }
    void TearDown() override {
        ResetGlEngine();
    }

    // Pumps frames and returns the last one presented.
    GlImage Frames(int count) {
        for (int i = 0; i < count; ++i) {
            Window::Instance().Pump();
        }
        Render::Instance().Sync(true);
        return CurrentGlDevice()->LastFrame();
    }

    Camera camera;
    WindowParams params{};
};

TEST_F(GlEngine, WhereNothingIsTheSkyShows) {
    const GlImage image = Frames(2);
    ASSERT_EQ(image.pixels.size(), 800u * 600u);
    for (uint32_t pixel : image.pixels) {
        ASSERT_EQ(pixel & 0xFFFFFF, 0x87CEFAu);
    }
}

TEST_F(GlEngine, AFontDrawsTextClippedToItsRectangle) {
    Font font("Arial", 20, 0);
    font.AddText("Varnok - Lumivane", 20, 30, 0xFFFFFFFF);
    font.AddText("WWWWWWWWWW", 600, 100, 0xFFFF0000);
    Scene::Instance().overlays.push_back(&font);
    const GlImage image = Frames(2);
    Scene::Instance().overlays.clear();
    ASSERT_FALSE(image.pixels.empty());

    size_t white = 0;
    size_t red = 0;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const Rgb c = RgbOf(image.At(x, y));
            // White over the sky: red rises well above the sky's own 135.
            if (c.r > 200 && c.g > 200 && c.b > 200) {
                ++white;
                // One line of 20-pixel text from (20, 30).
                EXPECT_TRUE(x >= 20 && x < 260 && y >= 30 && y < 55) << x << "," << y;
            }
            if (IsRed(c)) {
                ++red;
                EXPECT_LT(x, 640u) << "drawn past the clip rectangle";
            }
        }
    }
    EXPECT_GT(white, 150u);
    EXPECT_GT(red, 50u);
}

TEST_F(GlEngine, TexturesComeOnlyFromImageBytes) {
    device::GlDevice* device = CurrentGlDevice();
    // Frames are drawn on the render thread: take the device back to load.
    Render::Instance().Stop();

    std::ifstream in("Data/Texture/smiley.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(png.empty());
    device::ImageInfo info;
    EXPECT_NE(device->CreateTextureFromImage(png.data(), uint32_t(png.size()), &info), nullptr);
    EXPECT_EQ(info.width, 256u);
    EXPECT_EQ(info.height, 128u);
    EXPECT_EQ(info.mipLevels, 9u);

    const std::string tga = TinyTga();
    EXPECT_NE(device->CreateTextureFromImage(tga.data(), uint32_t(tga.size()), nullptr), nullptr);

    // Not images, or images that could not be held: no texture, and nothing breaks.
    const std::string text = "not an image at all";
    EXPECT_EQ(device->CreateTextureFromImage(text.data(), uint32_t(text.size()), nullptr), nullptr);
    EXPECT_EQ(device->CreateTextureFromImage(png.data(), 40, nullptr), nullptr);
    std::string huge = png;
    huge[16] = '\x7F';   // width 2 GB pixels
    EXPECT_EQ(device->CreateTextureFromImage(huge.data(), uint32_t(huge.size()), nullptr), nullptr);
    EXPECT_EQ(device->CreateTextureFromImage(nullptr, 10, nullptr), nullptr);
}

TEST_F(GlEngine, TheUserResizingTheWindowResizesTheFrameAndTheAspect) {
    Frames(1);
    auto* native = device::GlPlatform::Instance().Find(Window::Instance().Handle());
    ASSERT_NE(native, nullptr);
    glfwSetWindowSize(native->glfw, 400, 400);
    GlImage image;
    for (int i = 0; i < 200 && image.width != 400; ++i) {
        image = Frames(1);
    }
    EXPECT_EQ(image.width, 400u);
    EXPECT_EQ(image.height, 400u);
    EXPECT_FLOAT_EQ(camera.aspect, 1.0f);
}

// What a window manager sends when the user clicks the window's close button.
void CloseAsTheUserDoes(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = glfwGetX11Window(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, glfwGetX11Window(window), False, NoEventMask, &event);
    XSync(display, False);
}

TEST(GlWindow, ClosedByTheUserTheMatchGoesOnWithoutAWindow) {
    ArenaCapture capture;
    ASSERT_TRUE(capture.HasDevice());
    Map map(5, 5);
    map.Put(1, 1, CELL_BLUE);
    EXPECT_EQ(capture.Frame(map.width, map.height, map.cells), 1);
    EXPECT_EQ(capture.Frame(map.width, map.height, map.cells), 1);

    auto* native = device::GlPlatform::Instance().Find(Window::Instance().Handle());
    ASSERT_NE(native, nullptr);
    CloseAsTheUserDoes(native->glfw);
    int result = 1;
    for (int i = 0; i < 100 && result == 1; ++i) {
        result = capture.Frame(map.width, map.height, map.cells);
    }
    EXPECT_EQ(result, 0) << "the quit message never came";
    EXPECT_EQ(Window::Instance().Handle(), nullptr);
    EXPECT_FALSE(Render::Instance().Running());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(capture.Frame(map.width, map.height, map.cells), 1);
    }
    capture.Stop();
}

TEST(GlWindow, MissingShaderFilesDrawWithoutShaders) {
    const std::filesystem::path arena = std::filesystem::current_path();
    TempDirectory dir;
    std::filesystem::copy(arena / "Data", dir.path / "Data",
                          std::filesystem::copy_options::recursive);
    ArenaCapture capture;
    ASSERT_TRUE(capture.HasDevice());
    EXPECT_EQ(DefaultShader().GetVertexShader().Object(), nullptr);
    Map map(5, 5);
    map.Put(1, 1, CELL_BLUE).Put(2, 2, CELL_WALL);
    const GlImage image = Draw(capture, map, 3);
    ASSERT_FALSE(image.pixels.empty());
    // The corners keep the sky: with no transforms, models land in the middle of the frame.
    EXPECT_EQ(image.At(0, 0) & 0xFFFFFF, 0x87CEFAu);
    EXPECT_EQ(image.At(799, 599) & 0xFFFFFF, 0x87CEFAu);
}

}  // namespace
}  // namespace tuk::testing
