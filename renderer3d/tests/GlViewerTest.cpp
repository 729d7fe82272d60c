// The viewer's hand on the real window: keys, drags and the wheel sent by xdotool to the
// window of a virtual X server, frames read back. Also today's start frame of the courtyard
// map against the reference image taken before the renderer drew in batches.
// Runs in the arena directory; REFERENCE_IMAGE names the reference.
#include "GlCapture.h"
#include "Program.h"
#include "TestMap.h"

#include "setup/MapFileReader.h"
#include "tuk/Window.h"
#include "tuk/device/gl/GlPlatform.h"

#include <Exchange.h>
#include <gtest/gtest.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tuk::testing {
namespace {

using device::GlImage;

bool IsBlue(uint32_t argb) {
    const int r = int((argb >> 16) & 0xFF), g = int((argb >> 8) & 0xFF), b = int(argb & 0xFF);
    return b > 60 && r * 4 < b && g * 4 < b;
}
bool IsRed(uint32_t argb) {
    const int r = int((argb >> 16) & 0xFF), g = int((argb >> 8) & 0xFF), b = int(argb & 0xFF);
    return r > 60 && g * 4 < r && b * 4 < r;
}

// Pixels of the hue within `reach` of p.
int CountNear(const GlImage& image, ArenaCapture::Pixel p, int reach, bool (*is)(uint32_t)) {
    int hits = 0;
    for (int y = p.y - reach; y <= p.y + reach; ++y) {
        for (int x = p.x - reach; x <= p.x + reach; ++x) {
            if (x >= 0 && y >= 0 && x < int(image.width) && y < int(image.height)) {
                hits += is(image.At(uint32_t(x), uint32_t(y))) ? 1 : 0;
            }
        }
    }
    return hits;
}

// Mean of the largest channel difference over all pixels.
double MeanDifference(const GlImage& a, const GlImage& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) {
        return 255;
    }
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        int most = 0;
        for (int shift : {0, 8, 16}) {
            most = std::max(most, std::abs(int((a.pixels[i] >> shift) & 0xFF) -
                                           int((b.pixels[i] >> shift) & 0xFF)));
        }
        sum += most;
    }
    return sum / double(a.pixels.size());
}

// Runs xdotool with `arguments` against the window; false when it fails.
bool Xdotool(const std::vector<std::string>& arguments) {
    return VK::TestSupport::RunProgram(VK::TestSupport::Program("xdotool", arguments)).exitCode == 0;
}

std::string WindowId() {
    auto* native = reinterpret_cast<device::NativeWindow*>(Window::Instance().Handle());
    return native ? std::to_string(glfwGetX11Window(native->glfw)) : "0";
}


class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        capture = std::make_unique<ArenaCapture>();
        ASSERT_TRUE(capture->HasDevice());
        id = WindowId();
    }
    void TearDown() override {
        if (capture) {
            capture->Stop();
        }
        capture.reset();
    }
    // Frames enough for input to be handled and its frame presented, then that frame.
    GlImage Show(const Map& map, int frames = 4) {
        for (int i = 0; i < frames; ++i) {
            EXPECT_EQ(capture->Frame(map.width, map.height, map.cells), 1);
        }
        return capture->Latest();
    }
    Vector3 World(const Map& map, int32_t x, int32_t y) const {
        return capture->view->WorldPoint(x, y);
        (void)map;
    }
    bool Inside(ArenaCapture::Pixel p, const GlImage& image) const {
        return p.x >= 0 && p.y >= 0 && p.x < int(image.width) && p.y < int(image.height);
    }

    std::unique_ptr<ArenaCapture> capture;
    std::string id;
};

TEST_F(Viewer, FBringsAllFourCornersOfALargeMapIntoView) {
    Map map(128, 128);
    const int32_t corners[4][2] = {{0, 0}, {127, 0}, {0, 127}, {127, 127}};
    for (const auto& c : corners) {
        map.Put(c[0], c[1], CELL_BLUE);
    }
    const GlImage before = Show(map);
    for (const auto& c : corners) {
        EXPECT_FALSE(Inside(capture->Project(World(map, c[0], c[1]), 800, 600), before))
            << "corner " << c[0] << "," << c[1] << " already in view";
    }
    ASSERT_TRUE(Xdotool({"key", "--window", id, "f"}));
    const GlImage after = Show(map);
    for (const auto& c : corners) {
        const auto p = capture->Project(World(map, c[0], c[1]), after.width, after.height);
        ASSERT_TRUE(Inside(p, after)) << "corner " << c[0] << "," << c[1];
        EXPECT_GE(CountNear(after, p, 4, IsBlue), 2) << "corner " << c[0] << "," << c[1] << " at "
                                                     << p.x << "," << p.y;
    }
}

TEST_F(Viewer, OrbitAndZoomChangeThePictureAndKeepTheMapCentredHomeRestoresIt) {
    Map map(15, 15);
    map.Put(7, 7, CELL_RED).Put(2, 2, CELL_BLUE);
    const GlImage start = Show(map);
    const ArenaCapture::Pixel middle{400, 300};
    ASSERT_GE(CountNear(start, middle, 3, IsRed), 20);

    // Drag with the left button: orbit.
    ASSERT_TRUE(Xdotool({"mousemove", "--window", id, "400", "300", "mousedown", "1"}));
    ASSERT_TRUE(Xdotool({"mousemove", "--window", id, "480", "340", "mouseup", "1"}));
    const GlImage orbited = Show(map);
    EXPECT_GT(MeanDifference(start, orbited), 5.0);
    EXPECT_GE(CountNear(orbited, middle, 3, IsRed), 20);

    // The wheel: zoom in.
    ASSERT_TRUE(Xdotool({"mousemove", "--window", id, "400", "300", "click", "4", "click", "4"}));
    const GlImage zoomed = Show(map);
    EXPECT_GT(MeanDifference(orbited, zoomed), 5.0);
    EXPECT_GE(CountNear(zoomed, middle, 3, IsRed), 20);

    ASSERT_TRUE(Xdotool({"key", "--window", id, "Home"}));
    const GlImage home = Show(map);
    EXPECT_LT(MeanDifference(start, home), 0.5);
}

TEST_F(Viewer, TheTitleCountsTheTeams) {
    Map map(9, 5);
    map.Put(1, 1, CELL_BLUE).Put(2, 1, CELL_BLUE).Put(6, 3, CELL_RED).Put(7, 3, CELL_DEAD);
    Show(map, 2);
    const auto name = VK::TestSupport::RunProgram(VK::TestSupport::Program("xdotool", {"getwindowname", id}));
    ASSERT_EQ(name.exitCode, 0) << name.errors;
    EXPECT_EQ(name.output, "Varnok - Lumivane - blue 2, red 1\n");
}

// 4 x 4 block means of the image, as the reference is stored.
std::vector<uint8_t> BlockMeans(const GlImage& image, int* width, int* height) {
    *width = int(image.width) / 4;
    *height = int(image.height) / 4;
    std::vector<uint8_t> means(size_t(*width) * size_t(*height) * 3);
    for (int y = 0; y < *height; ++y) {
        for (int x = 0; x < *width; ++x) {
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                for (int dy = 0; dy < 4; ++dy) {
                    for (int dx = 0; dx < 4; ++dx) {
                        const uint32_t p = image.At(uint32_t(x * 4 + dx), uint32_t(y * 4 + dy));
                        sum += int((p >> (16 - 8 * k)) & 0xFF);
                    }
                }
                means[(size_t(y) * size_t(*width) + size_t(x)) * 3 + size_t(k)] =
                    uint8_t((sum + 8) / 16);
            }
        }
    }
    return means;
}

TEST(GlReference, TheCourtyardStartFrameLooksAsBefore) {
    const auto map = VK::ReadMapFile("Maps/courtyard.cfg");
    ASSERT_TRUE(map);
    std::vector<int32_t> cells(map->cells.get(), map->cells.get() + map->CellCount());
    PopulateSnapshot(cells, map->width, map->height);
    GlImage image;
    {
        ArenaCapture capture;
        ASSERT_TRUE(capture.HasDevice());
        for (int frame = 0; frame < 3; ++frame) {
            capture.Frame(map->width, map->height, cells);
        }
        image = capture.Stop();
    }
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> means = BlockMeans(image, &width, &height);
    int w = 0;
    int h = 0;
    int channels = 0;
    stbi_uc* reference = stbi_load(REFERENCE_IMAGE, &w, &h, &channels, 3);
    ASSERT_NE(reference, nullptr) << REFERENCE_IMAGE;
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    double sum = 0;
    int far = 0;
    for (size_t i = 0; i < means.size(); ++i) {
        const int d = std::abs(int(means[i]) - int(reference[i]));
        sum += d;
        far += d > 24 ? 1 : 0;
    }
    stbi_image_free(reference);
    // The same picture to the eye: tiny differences on average, a few blocks at shadow edges.
    EXPECT_LT(sum / double(means.size()), 1.0);
    EXPECT_LT(far, int(means.size() / 1000));
}

}  // namespace
}  // namespace tuk::testing
