// The arena scene: what RENDER_START and RENDER_FRAME build and show, on the recording
// device with the real render thread.
#include "EngineTest.h"
#include "TestMap.h"
#include "TempDirectory.h"

#include "ArenaView.h"
#include "tuk/Shader.h"
#include "tuk/device/recording/RecordingDevice.h"

#include <algorithm>
#include <cmath>

namespace {

using tuk::HOST_SIDE;
using tuk::Model;
using tuk::Scene;
using tuk::Vector4;

class Arena : public tuk::testing::EngineTest {
protected:
    int Send(int command, int width = 0, int height = 0, int32_t* cells = nullptr) {
        return tuk::testing::SendCommand(view, command, width, height, cells);
    }

    // Starts the view and sends the first frame of a map.
    void StartWith(int width, int height, std::vector<int32_t>& cells) {
        Send(RENDER_START);
        Send(RENDER_FRAME, width, height, cells.data());
    }

    // Every item shown this frame in order: (flag colour, scale, position). Each is a copy
    // of the sphere in the batch: at its point, of its size and in its colour.
    struct Shown {
        Vector4 colour;
        float scale;
        Vector4 position;
    };
    std::vector<Shown> ShownItems() {
        std::vector<Shown> shown;
        const tuk::DynamicBatch& spheres = view.items.spheres;
        EXPECT_EQ(spheres.Count(), view.itemsUsed);
        for (int32_t i = 0; i < view.itemsUsed; ++i) {
            const ArenaView::Item& item = view.shown[i];
            const tuk::Vector3 p = view.WorldPoint(item.x, item.y);
            shown.push_back({item.colour, item.scale, {p.x, p.y, p.z, 0}});
            const tuk::Vertex* copy = spheres.CopyVertices(i);
            if (!copy) {
                ADD_FAILURE() << "no copy for item " << i;
                continue;
            }
            const tuk::Vertex& top = copy[0];   // the first vertex of a strip is the pole
            EXPECT_FLOAT_EQ(top.position[0], p.x) << "item " << i;
            EXPECT_FLOAT_EQ(top.position[1], p.y + ArenaView::SPHERE_RADIUS * item.scale);
            EXPECT_FLOAT_EQ(top.position[2], p.z) << "item " << i;
            EXPECT_EQ(top.colour, PackColour(item.colour)) << "item " << i;
        }
        return shown;
    }

    // Centres of the wall boxes in the merged vertex buffer, in buffer order.
    std::vector<tuk::Vector3> BoxCentres() {
        std::vector<tuk::Vector3> centres;
        const auto* buffer = dynamic_cast<const tuk::device::RecordingVertexBuffer*>(
            view.walls.boxes.Merged().VertexBuffer(0));
        if (!buffer) {
            return centres;
        }
        const auto* vertices = reinterpret_cast<const tuk::Vertex*>(buffer->Bytes().data());
        const size_t boxes = buffer->Bytes().size() / sizeof(tuk::Vertex) / 8;
        for (size_t b = 0; b < boxes; ++b) {
            tuk::Vector3 c{0, 0, 0};
            for (size_t v = 0; v < 8; ++v) {
                c.x += vertices[b * 8 + v].position[0] / 8;
                c.y += vertices[b * 8 + v].position[1] / 8;
                c.z += vertices[b * 8 + v].position[2] / 8;
            }
            centres.push_back(c);
        }
        return centres;
    }

    tuk::testing::TempDirectory dir;   // no data files unless a test writes them
    ArenaView view;
};

void ExpectPoint(const Vector4& p, float x, float y, float z, float w, const std::string& what) {
    EXPECT_FLOAT_EQ(p.x, x) << what;
    EXPECT_FLOAT_EQ(p.y, y) << what;
    EXPECT_FLOAT_EQ(p.z, z) << what;
    EXPECT_FLOAT_EQ(p.w, w) << what;
}

void ExpectColour(const Vector4& c, float r, float g, float b, const std::string& what) {
    EXPECT_FLOAT_EQ(c.x, r) << what;
    EXPECT_FLOAT_EQ(c.y, g) << what;
    EXPECT_FLOAT_EQ(c.z, b) << what;
    EXPECT_FLOAT_EQ(c.w, 1) << what;
}

TEST_F(Arena, StartSetsUpCameraWindowFontAndFloor) {
    // Taken before the render thread runs: asking again retries a failed load, which
    // rewrites the vertex format the render thread reads.
    const tuk::Shader* defaultShader = &tuk::DefaultShader();
    EXPECT_EQ(Send(RENDER_START), 0);
    EXPECT_EQ(view.flags, ArenaView::FLAG_INITIALISED);
    Scene& scene = Scene::Instance();
    ASSERT_EQ(scene.cameras, std::vector<tuk::Camera*>{&view.camera});
    EXPECT_EQ(view.camera.mode, tuk::CAMERA_FOLLOW);
    EXPECT_FLOAT_EQ(view.camera.eye.y, 50);
    EXPECT_FLOAT_EQ(view.camera.eye.z, 10);
    EXPECT_FLOAT_EQ(view.camera.aspect, 800.0f / 600.0f);
    EXPECT_EQ(view.camera.View(HOST_SIDE),
              tuk::device::LookAtLH({0, 50, 10}, {0, 0, 0}, {0, 1, 0}));

    EXPECT_EQ(Platform().windowTitle, "Varnok - Lumivane");
    EXPECT_EQ(Platform().windowX, 100);
    EXPECT_EQ(Platform().windowY, 100);
    EXPECT_EQ(Platform().windowWidth, 800u);
    EXPECT_EQ(Platform().windowHeight, 600u);
    EXPECT_EQ(Device().parameters.backBufferFormat, tuk::device::FORMAT_X8R8G8B8);
    EXPECT_EQ(Device().parameters.presentInterval, 1u);
    EXPECT_TRUE(tuk::Render::Instance().Running());

    ASSERT_EQ(scene.overlays, std::vector<tuk::DrawProc*>{view.font.get()});
    EXPECT_EQ(view.font->Weight(), 400u);
    EXPECT_FALSE(view.font->Italic());

    ASSERT_EQ(view.floor.models.size(), 1u);
    const Model& ground = view.floor.models[0];
    EXPECT_EQ(scene.models, std::vector<Model*>{&view.floor.models[0]});
    EXPECT_TRUE(ground.IsShadowed());
    ASSERT_EQ(ground.GroupCount(), 1u);
    EXPECT_EQ(ground.Group(0)->GetMaterial(), &view.floor.materials[0]);
    EXPECT_EQ(view.floor.materials[0].TextureAt(0), &view.floor.texture);
    const tuk::Mesh& quad = *ground.Group(0)->MeshAt(0);
    EXPECT_EQ(quad.ShaderOf(0), defaultShader);
    EXPECT_EQ(quad.VertexCount(), 4);
    // 100 x 100, centred, horizontal: the bounding sphere reaches the corners.
    ExpectPoint(ground.BoundingSphere(), 0, 0, 0, 50 * std::sqrt(2.0f), "floor sphere");

    // A second start changes nothing.
    Send(RENDER_START);
    EXPECT_EQ(scene.cameras.size(), 1u);
    EXPECT_EQ(scene.models.size(), 1u);
}

TEST_F(Arena, ThreeByTwoMapGetsItsWallAndTenBorderBoxes) {
    std::vector<int32_t> cells = {CELL_WALL, 0, 0, 0, 0, 0};
    const tuk::Shader* defaultShader = &tuk::DefaultShader();  // before the render thread runs
    StartWith(3, 2, cells);
    EXPECT_EQ(view.flags, ArenaView::FLAG_INITIALISED | ArenaView::FLAG_BUILT);

    ASSERT_EQ(view.walls.boxes.CopyCount(), 11u);
    // Cell (x, y) at (x - 1, 0.5, y - 1): the wall first, then columns -1 and 3, then
    // rows -1 and 2; no corner boxes. All in one region, so in that order.
    const float expected[11][2] = {{-1, -1},                      // the wall at (0, 0)
                                   {-2, -1}, {-2, 0}, {2, -1}, {2, 0},
                                   {-1, -2}, {0, -2}, {1, -2}, {-1, 1}, {0, 1}, {1, 1}};
    const auto centres = BoxCentres();
    ASSERT_EQ(centres.size(), 11u);
    for (size_t i = 0; i < 11; ++i) {
        EXPECT_NEAR(centres[i].x, expected[i][0], 1e-5f) << "box " << i;
        EXPECT_NEAR(centres[i].y, 0.5f, 1e-5f) << "box " << i;
        EXPECT_NEAR(centres[i].z, expected[i][1], 1e-5f) << "box " << i;
    }
    EXPECT_EQ(view.walls.boxes.RegionCount(), 1u);
    // Ten triangles a box (no bottom), less two for each side against another box: the
    // wall's against the border, the border's against its neighbours, none at the corners.
    const auto* indices = dynamic_cast<const tuk::device::RecordingIndexBuffer*>(
        view.walls.boxes.Merged().IndexBuffer(0));
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(indices->Indices().size(), size_t(11 * 10 - 16 * 2) * 3);
    EXPECT_EQ(view.walls.boxes.Merged().ShaderOf(0), defaultShader);
    EXPECT_EQ(view.walls.material.TextureAt(0), &view.walls.texture);

    // Registered: the floor a model, then the walls and the items as batches.
    EXPECT_EQ(Scene::Instance().models, std::vector<Model*>{&view.floor.models[0]});
    EXPECT_EQ(Scene::Instance().batches,
              (std::vector<tuk::DrawProc*>{&view.walls.boxes, &view.items.spheres}));
}

TEST_F(Arena, ThePoolHasThirtyTwoHiddenSpheresEachWithItsMaterial) {
    std::vector<int32_t> cells(4, 0);
    StartWith(2, 2, cells);
    EXPECT_EQ(view.items.spheres.Capacity(), 32);
    EXPECT_EQ(view.items.spheres.Count(), 0);
    EXPECT_EQ(view.items.material.TextureAt(0), &view.items.texture);
    // 16 strips of 18 vertices, room for all 32 in one buffer.
    const tuk::Mesh& merged = view.items.spheres.Merged();
    EXPECT_EQ(merged.VertexCount(), 32 * 16 * 18);
    EXPECT_EQ(merged.Count(0), 32 * 16 * 16);
}

TEST_F(Arena, EachFlagHasItsColourAndScale) {
    // Row-major: (0,0) dead, (1,0) grenade, (2,0) shot, (0,1) blue, (1,1) red.
    std::vector<int32_t> cells = {CELL_DEAD, CELL_GRENADE, CELL_SHOT,
                                  CELL_BLUE | 0x10, CELL_RED | 0x01, CELL_WALL};
    StartWith(3, 2, cells);
    const auto shown = ShownItems();
    ASSERT_EQ(shown.size(), 5u);
    ExpectColour(shown[0].colour, 0.5f, 0.5f, 0.5f, "dead");
    ExpectColour(shown[1].colour, 1, 0, 1, "grenade");
    ExpectColour(shown[2].colour, 1, 1, 0, "shot");
    ExpectColour(shown[3].colour, 0, 0, 1, "blue");
    ExpectColour(shown[4].colour, 1, 0, 0, "red");
    const float scales[5] = {1, 0.5f, 0.5f, 1, 1};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(shown[i].scale, scales[i]) << "item " << i;
    }
    ExpectPoint(shown[0].position, -1, 0.5f, -1, 0, "dead");
    ExpectPoint(shown[4].position, 0, 0.5f, 0, 0, "red");
    EXPECT_EQ(view.itemsUsed, 5);
}

TEST_F(Arena, SeveralFlagsOnACellShowSeveralSpheresThere) {
    std::vector<int32_t> cells = {0, CELL_BLUE | CELL_SHOT};
    StartWith(2, 1, cells);
    const auto shown = ShownItems();
    ASSERT_EQ(shown.size(), 2u);
    ExpectColour(shown[0].colour, 1, 1, 0, "shot first");
    EXPECT_FLOAT_EQ(shown[0].scale, 0.5f);
    ExpectColour(shown[1].colour, 0, 0, 1, "then blue");
    EXPECT_FLOAT_EQ(shown[1].scale, 1);
    ExpectPoint(shown[0].position, 0, 0.5f, 0, 0, "shot");
    ExpectPoint(shown[1].position, 0, 0.5f, 0, 0, "blue");
}

TEST_F(Arena, OnlyTheFirstThirtyTwoItemsOfAFrameAreShown) {
    std::vector<int32_t> cells(40, CELL_RED);   // 8 x 5
    StartWith(8, 5, cells);
    auto shown = ShownItems();
    ASSERT_EQ(shown.size(), 32u);
    ExpectPoint(shown[31].position, 7 - 4, 0.5f, 3 - 2, 0, "the 32nd is (7, 3)");
    EXPECT_EQ(view.itemsUsed, 32);

    std::vector<int32_t> one(40, 0);
    one[39] = CELL_BLUE;
    Send(RENDER_FRAME, 8, 5, one.data());
    shown = ShownItems();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(view.itemsUsed, 1);
    ExpectPoint(shown[0].position, 3, 0.5f, 2, 0, "(7, 4)");
}

TEST_F(Arena, WallsAreReadOnlyOnTheFirstFrame) {
    std::vector<int32_t> cells(4, 0);
    StartWith(2, 2, cells);
    EXPECT_EQ(view.walls.boxes.CopyCount(), 8u);
    const auto* buffer = view.walls.boxes.Merged().VertexBuffer(0);
    cells[0] = CELL_WALL;
    Send(RENDER_FRAME, 2, 2, cells.data());
    EXPECT_EQ(view.walls.boxes.CopyCount(), 8u);
    EXPECT_EQ(view.walls.boxes.Merged().VertexBuffer(0), buffer);
    EXPECT_EQ(Scene::Instance().batches.size(), 2u);
}

TEST_F(Arena, TextAndUnknownCommandsChangeNothing) {
    std::vector<int32_t> cells = {CELL_BLUE};
    StartWith(1, 1, cells);
    tuk::Render::Instance().Sync(true);
    const size_t calls = Journal().calls.size();
    const uint32_t flags = view.flags;
    EXPECT_EQ(Send(RENDER_TEXT), 0);
    EXPECT_EQ(Send(42), 0);
    EXPECT_EQ(RenderCommand(view, nullptr), 0);
    EXPECT_EQ(Journal().calls.size(), calls);
    EXPECT_EQ(view.flags, flags);
    EXPECT_EQ(ShownItems().size(), 1u);
}

TEST_F(Arena, FrameBeforeStartBuildsAndShowsNothing) {
    std::vector<int32_t> cells = {CELL_WALL, CELL_BLUE};
    EXPECT_EQ(Send(RENDER_FRAME, 2, 1, cells.data()), 1);
    EXPECT_EQ(view.flags, 0u);
    EXPECT_EQ(view.walls.boxes.CopyCount(), 0u);
    EXPECT_EQ(view.items.spheres.Capacity(), 0);
    EXPECT_EQ(Platform().device, nullptr);
    EXPECT_TRUE(Journal().calls.empty());
}

TEST_F(Arena, FramesWithoutAMapWaitForOne) {
    Send(RENDER_START);
    EXPECT_EQ(Send(RENDER_FRAME, 5, 5, nullptr), 1);
    EXPECT_EQ(Send(RENDER_FRAME, -3, 2, nullptr), 1);
    std::vector<int32_t> cells = {0};
    EXPECT_EQ(Send(RENDER_FRAME, 0, 1, cells.data()), 1);
    EXPECT_FALSE(view.flags & ArenaView::FLAG_BUILT);
    // Nothing was handed over: the device stays the host's for building.
    EXPECT_EQ(Journal().Count("Detach"), 0u);
    EXPECT_EQ(Send(RENDER_FRAME, 1, 1, cells.data()), 1);
    EXPECT_TRUE(view.flags & ArenaView::FLAG_BUILT);
    EXPECT_EQ(Send(RENDER_FRAME, -1, 1, nullptr), 1);   // once built, drawn without items
    Send(RENDER_STOP);
    EXPECT_EQ(Journal().Count("Present"), 2u);
    EXPECT_TRUE(Journal().misuse.empty()) << Journal().misuse.front();
}

TEST_F(Arena, TexturesLoadFromTheDataFiles) {
    dir.Write("Data/Texture/gcheck.tga", tuk::testing::TinyTga());
    dir.Write("Data/Texture/briques.jpg", "not a picture");
    std::vector<int32_t> cells(1, 0);
    StartWith(1, 1, cells);
    EXPECT_NE(view.floor.texture.PlatformTexture(), nullptr);
    // Unreadable or missing: no texture, the models are built all the same.
    EXPECT_EQ(view.walls.texture.PlatformTexture(), nullptr);
    EXPECT_EQ(view.items.texture.PlatformTexture(), nullptr);
    EXPECT_TRUE(view.walls.texture.LoadAttempted());
    EXPECT_EQ(view.walls.boxes.CopyCount(), 4u);
    EXPECT_EQ(view.items.spheres.Capacity(), 32);
}

TEST_F(Arena, StopWaitsForTheLastFrameThenEndsTheRenderThread) {
    std::vector<int32_t> cells = {CELL_WALL, CELL_BLUE, 0, CELL_RED};
    StartWith(2, 2, cells);
    for (int i = 0; i < 5; ++i) {
        cells[1] = i % 2 ? CELL_BLUE : CELL_DEAD;
        EXPECT_EQ(Send(RENDER_FRAME, 2, 2, cells.data()), 1);
    }
    EXPECT_EQ(Send(RENDER_STOP), 0);
    EXPECT_FALSE(tuk::Render::Instance().Running());
    EXPECT_EQ(view.flags, ArenaView::FLAG_BUILT | ArenaView::FLAG_STOPPED);
    EXPECT_EQ(Journal().Count("Present"), 6u);
    EXPECT_TRUE(Journal().misuse.empty()) << Journal().misuse.front();
    // Every frame drew the two visible items in one draw, twice (shadow map and screen).
    const auto* spheres = view.items.spheres.Merged().VertexBuffer(0);
    size_t sphereDraws = 0;
    for (const auto& draw : Journal().draws) {
        if (draw.stream == spheres) {
            ++sphereDraws;
            EXPECT_EQ(draw.primitiveCount, 2u * 16u * 16u);
        }
    }
    EXPECT_EQ(sphereDraws, 6u * 2u);

    // After the stop nothing more happens, whatever comes.
    const size_t calls = Journal().calls.size();
    EXPECT_EQ(Send(RENDER_FRAME, 2, 2, cells.data()), 1);
    Send(RENDER_START);
    Send(RENDER_STOP);
    EXPECT_EQ(Journal().calls.size(), calls);
}

}  // namespace
