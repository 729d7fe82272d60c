// Walls and items in batches: what a frame costs in draws whatever the map, the frustum
// test by region, the floor under any map, the title, and the batches' edges.
#include "EngineTest.h"
#include "TestMap.h"
#include "TempDirectory.h"

#include "ArenaView.h"
#include "tuk/Shader.h"

#include <cmath>
#include <memory>

namespace {

using tuk::device::RecordedDraw;

// A map with a fifth of its cells walls (every fifth cell) and the same eight bots near
// the middle, whatever its size.
std::vector<int32_t> Walled(int32_t width, int32_t height) {
    std::vector<int32_t> cells(size_t(width) * size_t(height), 0);
    for (size_t i = 0; i < cells.size(); i += 5) {
        cells[i] = CELL_WALL;
    }
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t x = width / 2 - 4 + i;
        const int32_t y = height / 2;
        cells[size_t(y) * size_t(width) + size_t(x)] = i < 4 ? CELL_BLUE : CELL_RED;
    }
    return cells;
}

class Batches : public tuk::testing::EngineTest {
protected:
    int Send(int command, int width = 0, int height = 0, int32_t* cells = nullptr) {
        return tuk::testing::SendCommand(*view, command, width, height, cells);
    }

    // The draws of the last frame presented, after a few frames of the map.
    std::vector<RecordedDraw> LastFrameDraws(int32_t width, int32_t height,
                                             std::vector<int32_t>& cells) {
        Send(RENDER_START);
        for (int i = 0; i < 3; ++i) {
            Send(RENDER_FRAME, width, height, cells.data());
        }
        Send(RENDER_STOP);
        const auto& calls = Journal().calls;
        size_t last = calls.size();
        size_t before = 0;
        for (size_t i = calls.size(); i-- > 0;) {
            if (calls[i].op == "Present") {
                if (last == calls.size()) {
                    last = i;
                } else {
                    before = i;
                    break;
                }
            }
        }
        std::vector<RecordedDraw> draws;
        for (const RecordedDraw& d : Journal().draws) {
            if (d.call > before && d.call < last) {
                draws.push_back(d);
            }
        }
        EXPECT_EQ(Device().DrawCallsLastFrame(), draws.size());
        return draws;
    }

    tuk::testing::TempDirectory dir;
    std::unique_ptr<ArenaView> view = std::make_unique<ArenaView>();
};

TEST_F(Batches, AFrameDrawsAsOftenOnALargeMapAsOnASmallOne) {
    std::vector<size_t> counts;
    for (auto [width, height] : {std::pair{16, 12}, std::pair{128, 128}}) {
        tuk::testing::ResetEngine();
        std::vector<int32_t> cells = Walled(width, height);
        const auto draws = LastFrameDraws(width, height, cells);
        counts.push_back(draws.size());
        // Items into the shadow map (the walls' depth is kept from the first frame), then
        // walls, items and floor on the screen.
        EXPECT_EQ(draws.size(), 4u) << width << "x" << height;
        EXPECT_TRUE(Journal().misuse.empty()) << Journal().misuse.front();
        view = std::make_unique<ArenaView>();
    }
    EXPECT_EQ(counts[0], counts[1]);
}

TEST_F(Batches, WallsOutsideTheViewAreLeftOutByRegion) {
    std::vector<int32_t> cells = Walled(128, 128);
    LastFrameDraws(128, 128, cells);
    const auto* walls = view->walls.boxes.Merged().VertexBuffer(0);
    const uint32_t all = uint32_t(view->walls.boxes.CopyCount()) * 10;   // no bottoms
    int intoShadow = 0;
    int onScreen = 0;
    for (const RecordedDraw& d : Journal().draws) {
        if (d.stream == walls) {
            (d.renderTarget ? onScreen : intoShadow) += 1;
            // Some are drawn, far from all: the start view and the light's cone see the
            // middle of the map.
            EXPECT_GT(d.primitiveCount, 0u);
            EXPECT_LT(d.primitiveCount, all / 2);
        }
    }
    // Into the shadow map once, its depth kept; on the screen every frame.
    EXPECT_EQ(intoShadow, 1);
    EXPECT_EQ(onScreen, 3);
    EXPECT_EQ(view->walls.boxes.RegionCount(), 289u);   // 130 / 8 rounded up, squared
}

TEST_F(Batches, TheFloorCoversAnyMap) {
    struct Case {
        int32_t width;
        int32_t height;
        float floor;
    };
    const Case cases[] = {{31, 24, 100}, {48, 2, 100}, {49, 3, 120}, {128, 128, 260},
                          {4096, 16, 8200}};
    for (const Case& c : cases) {
        const float size = ArenaView::FloorSizeFor(c.width, c.height);
        EXPECT_FLOAT_EQ(size, c.floor) << c.width << "x" << c.height;
        // Whole pairs of tiles: the pattern stays in place around the centre.
        EXPECT_FLOAT_EQ(std::fmod(size, 2 * ArenaView::FLOOR_TILE), 0);
    }
    std::vector<int32_t> cells(128 * 128, 0);
    Send(RENDER_START);
    Send(RENDER_FRAME, 128, 128, cells.data());
    const tuk::Model& ground = view->floor.models[0];
    EXPECT_NEAR(ground.BoundingSphere().w, 130 * std::sqrt(2.0f), 0.01f);
    EXPECT_EQ(tuk::Scene::Instance().models, std::vector<tuk::Model*>{&view->floor.models[0]});
}

TEST_F(Batches, TheTitleCountsTheTeamsOfTheLastFrame) {
    std::vector<int32_t> cells = {CELL_BLUE, CELL_BLUE | CELL_SHOT, CELL_RED, CELL_DEAD, 0, 0};
    Send(RENDER_START);
    EXPECT_EQ(Platform().windowTitle, "Varnok - Lumivane");
    Send(RENDER_FRAME, 3, 2, cells.data());
    EXPECT_EQ(Platform().windowTitle, "Varnok - Lumivane - blue 2, red 1");
    cells[0] = CELL_DEAD;
    Send(RENDER_FRAME, 3, 2, cells.data());
    EXPECT_EQ(Platform().windowTitle, "Varnok - Lumivane - blue 1, red 1");
}

TEST(StaticBatchEdges, TooManyCopiesKeepThoseNearestTheOrigin) {
    tuk::testing::ResetEngine();
    ASSERT_TRUE(tuk::Render::Instance().InitDevice());
    const tuk::MeshData box = tuk::BoxData(1, 0xFFFFFFFF, 1, 1);
    const uint64_t perCopy = 8 * sizeof(tuk::Vertex) + 36 * sizeof(int32_t);
    std::vector<tuk::StaticBatch::Place> places;
    for (int i = 10; i > 0; --i) {
        places.push_back({{float(i), 0, 0}, 0});
    }
    tuk::StaticBatch batch;
    tuk::Material material;
    EXPECT_TRUE(batch.Build(box, places, &material, &tuk::DefaultShader(), 3 * perCopy));
    EXPECT_TRUE(batch.Truncated());
    EXPECT_EQ(batch.CopyCount(), 3u);
    EXPECT_EQ(tuk::device::RecordingPlatform::Instance().messageBoxes.size(), 1u);
    const auto* buffer = dynamic_cast<const tuk::device::RecordingVertexBuffer*>(
        batch.Merged().VertexBuffer(0));
    ASSERT_NE(buffer, nullptr);
    const auto* v = reinterpret_cast<const tuk::Vertex*>(buffer->Bytes().data());
    float farthest = 0;
    for (size_t i = 0; i < 24; ++i) {
        farthest = std::max(farthest, v[i].position[0]);
    }
    EXPECT_FLOAT_EQ(farthest, 3.5f);   // copies at 1, 2 and 3 stay

    // A copy left out cannot cover a side of one kept: a truncated batch keeps every side.
    places = {{{0, 0, 0}, 0, tuk::StaticBatch::SIDE_HIGH_X}, {{1, 0, 0}, 0, tuk::StaticBatch::SIDE_LOW_X}};
    EXPECT_TRUE(batch.Build(box, places, &material, &tuk::DefaultShader()));
    EXPECT_EQ(batch.Merged().IndexBuffer(0)->Length(), (12 - 2) * 2 * 3 * sizeof(int32_t));
    EXPECT_TRUE(batch.Build(box, places, &material, &tuk::DefaultShader(), perCopy));
    EXPECT_EQ(batch.Merged().IndexBuffer(0)->Length(), 12 * 3 * sizeof(int32_t));

    // Nothing to place, or no shape: nothing built, nothing drawn.
    EXPECT_FALSE(batch.Build(box, {}, &material, &tuk::DefaultShader()));
    EXPECT_FALSE(batch.Build(tuk::MeshData{}, places, &material, &tuk::DefaultShader()));
    EXPECT_EQ(batch.CopyCount(), 0u);
    tuk::testing::ResetEngine();
}

TEST(DynamicBatchEdges, AFullBatchRefusesMoreAndAFrameStartsEmpty) {
    tuk::testing::ResetEngine();
    ASSERT_TRUE(tuk::Render::Instance().InitDevice());
    tuk::DynamicBatch batch;
    tuk::Material material;
    ASSERT_TRUE(batch.Build(tuk::SphereData(0.5f, 4, 0xFFFFFFFF), 2, &material,
                            &tuk::DefaultShader()));
    EXPECT_TRUE(batch.Add({1, 0, 0}, 1, 0xFF0000FF));
    EXPECT_TRUE(batch.Add({2, 0, 0}, 0.5f, 0xFFFF0000));
    EXPECT_FALSE(batch.Add({3, 0, 0}, 1, 0xFFFF0000));
    EXPECT_EQ(batch.Count(), 2);
    EXPECT_EQ(batch.CopyVertices(2), nullptr);
    batch.Clear();
    EXPECT_EQ(batch.Count(), 0);
    EXPECT_EQ(batch.CopyVertices(0), nullptr);
    tuk::DynamicBatch unbuilt;
    EXPECT_FALSE(unbuilt.Add({0, 0, 0}, 1, 0));
    EXPECT_FALSE(unbuilt.Build(tuk::MeshData{}, 4, &material, &tuk::DefaultShader()));
    tuk::testing::ResetEngine();
}

}  // namespace
