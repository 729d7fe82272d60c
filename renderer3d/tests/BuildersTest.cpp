// The geometry builders: vertex tables, strip indices, ring and strip counts, bounding
// spheres, primitive counts; read back from the recording device's buffers.
#include "EngineTest.h"

#include "tuk/Builders.h"
#include "tuk/Material.h"
#include "tuk/Model.h"
#include "tuk/Shader.h"
#include "tuk/Vertex.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace tuk {
namespace {

using testing::EngineTest;

std::vector<Vertex> VerticesOf(const Mesh& mesh) {
    auto* buffer = dynamic_cast<const device::RecordingVertexBuffer*>(mesh.VertexBuffer(0));
    if (!buffer) {
        return {};
    }
    std::vector<Vertex> vertices(buffer->Bytes().size() / sizeof(Vertex));
    std::memcpy(vertices.data(), buffer->Bytes().data(), vertices.size() * sizeof(Vertex));
    return vertices;
}

class Builders : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MakeDevice();
        // The builders' stride comes from the shader's format, made without shader files.
        shader.GetVertexFormat().Create(VertexElements());
    }
    Shader shader;
    Material material;
};

struct QuadCase {
    uint32_t flags;
    float positions[4][3];
    float uv[4][2];
    float normal[3];
};

TEST_F(Builders, QuadFollowsItsTableForEachFlag) {
    // width 4, depth 2, repeats 3 x 5: a = 2, b = 1.
    const QuadCase cases[] = {
        {QUAD_HORIZONTAL, {{-2, 0, 1}, {2, 0, 1}, {-2, 0, -1}, {2, 0, -1}},
         {{0, 0}, {3, 0}, {0, 5}, {3, 5}}, {0, 1, 0}},
        {0, {{-2, 1, 0}, {2, 1, 0}, {-2, -1, 0}, {2, -1, 0}},
         {{0, 0}, {3, 0}, {0, 5}, {3, 5}}, {0, 0, -1}},
        {QUAD_CORNER | QUAD_HORIZONTAL, {{0, 0, 0}, {4, 0, 0}, {0, 0, 2}, {4, 0, 2}},
         {{0, 5}, {3, 5}, {0, 0}, {3, 0}}, {0, 1, 0}},
        {QUAD_CORNER, {{0, -2, 0}, {4, -2, 0}, {0, 0, 0}, {4, 0, 0}},
         {{0, 5}, {3, 5}, {0, 0}, {3, 0}}, {0, 0, -1}},
    };
    for (const QuadCase& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags));
        Model model;
        BuildQuad(&model, 4, 2, &material, c.flags, 0xFF102030, 3, 5, &shader);
        ASSERT_EQ(model.GroupCount(), 1u);
        EXPECT_EQ(model.Group(0)->GetMaterial(), &material);
        ASSERT_EQ(model.Group(0)->MeshCount(), 1u);
        const Mesh& mesh = *model.Group(0)->MeshAt(0);
        EXPECT_EQ(mesh.Type(0), device::PRIMITIVE_TRIANGLE_STRIP);
        EXPECT_EQ(mesh.Count(0), 2);
        EXPECT_FALSE(mesh.IsIndexed());
        const std::vector<Vertex> v = VerticesOf(mesh);
        ASSERT_EQ(v.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_FLOAT_EQ(v[i].position[k], c.positions[i][k]) << "vertex " << i;
                EXPECT_FLOAT_EQ(v[i].normal[k], c.normal[k]) << "vertex " << i;
            }
            EXPECT_FLOAT_EQ(v[i].u, c.uv[i][0]) << "vertex " << i;
            EXPECT_FLOAT_EQ(v[i].v, c.uv[i][1]) << "vertex " << i;
            EXPECT_EQ(v[i].colour, 0xFF102030u);
        }
        // Centre between vertices 0 and 3, radius to vertex 0: half the diagonal.
        const Vector4 sphere = model.BoundingSphere();
        EXPECT_FLOAT_EQ(sphere.x, (c.positions[0][0] + c.positions[3][0]) / 2);
        EXPECT_FLOAT_EQ(sphere.y, (c.positions[0][1] + c.positions[3][1]) / 2);
        EXPECT_FLOAT_EQ(sphere.z, (c.positions[0][2] + c.positions[3][2]) / 2);
        EXPECT_FLOAT_EQ(sphere.w, std::sqrt(5.0f));
    }
}

TEST_F(Builders, BoxIsOneIndexedStripOverEightCorners) {
    Model model;
    BuildBox(&model, 1, &material, 0xFFFFFFFF, 2, 3, &shader);
    ASSERT_EQ(model.GroupCount(), 1u);
    const Mesh& mesh = *model.Group(0)->MeshAt(0);
    ASSERT_TRUE(mesh.IsIndexed());
    EXPECT_EQ(mesh.VertexCount(), 8);
    EXPECT_EQ(mesh.Count(0), 12);
    auto* indices = dynamic_cast<const device::RecordingIndexBuffer*>(mesh.IndexBuffer(0));
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(indices->Indices(),
              (std::vector<int32_t>{0, 1, 2, 3, 7, 1, 5, 4, 7, 6, 2, 4, 0, 1}));

    const std::vector<Vertex> v = VerticesOf(mesh);
    ASSERT_EQ(v.size(), 8u);
    const float h = 0.5f;
    const float expected[8][5] = {{-h, -h, h, 0, 0}, {h, -h, h, 2, 0},  {-h, h, h, 0, 0},
                                  {h, h, h, 2, 0},   {-h, -h, -h, 0, 3}, {h, -h, -h, 2, 3},
                                  {-h, h, -h, 0, 3}, {h, h, -h, 2, 3}};
    const float n = 1 / std::sqrt(3.0f);
    for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(v[i].position[k], expected[i][k]) << "corner " << i;
            // Normals point out of the corner.
            EXPECT_NEAR(v[i].normal[k], expected[i][k] > 0 ? n : -n, 1e-6f) << "corner " << i;
        }
        EXPECT_FLOAT_EQ(v[i].u, expected[i][3]);
        EXPECT_FLOAT_EQ(v[i].v, expected[i][4]);
    }
    const Vector4 sphere = model.BoundingSphere();
    EXPECT_FLOAT_EQ(sphere.x, 0);
    EXPECT_NEAR(sphere.w, 0.866f, 0.001f);
}

TEST_F(Builders, SphereHasSixteenStripsOfNineRings) {
    Model model;
    BuildSphere(&model, 0.5f, 16, &material, 0xFFFFFFFF, &shader);
    ASSERT_EQ(model.GroupCount(), 1u);
    const MaterialGroup& group = *model.Group(0);
    ASSERT_EQ(group.MeshCount(), 16u);
    EXPECT_FLOAT_EQ(model.BoundingSphere().w, 0.5f);

    const float pi = std::numbers::pi_v<float>;
    size_t total = 0;
    for (size_t k = 0; k < 16; ++k) {
        const Mesh& mesh = *group.MeshAt(k);
        EXPECT_EQ(mesh.Type(0), device::PRIMITIVE_TRIANGLE_STRIP);
        EXPECT_EQ(mesh.VertexCount(), 18);
        EXPECT_EQ(mesh.Count(0), 16);
        const std::vector<Vertex> v = VerticesOf(mesh);
        ASSERT_EQ(v.size(), 18u);
        total += v.size();
        for (size_t i = 0; i < 9; ++i) {
            const float phi = float(i) * pi / 8;
            for (size_t side = 0; side < 2; ++side) {
                const Vertex& vertex = v[2 * i + side];
                const float theta = 2 * pi * float(k + side) / 15;
                EXPECT_NEAR(vertex.position[0], 0.5f * std::sin(phi) * std::sin(theta), 1e-5f);
                EXPECT_NEAR(vertex.position[1], 0.5f * std::cos(phi), 1e-5f);
                EXPECT_NEAR(vertex.position[2], 0.5f * std::sin(phi) * std::cos(theta), 1e-5f);
                EXPECT_FLOAT_EQ(vertex.u, float(k + side) / 15);
                EXPECT_NEAR(vertex.v, (1 - std::cos(phi)) / 2, 1e-6f);
                // Normals point to the centre.
                EXPECT_NEAR(vertex.normal[1], -std::cos(phi), 1e-5f);
            }
        }
    }
    EXPECT_EQ(total, 288u);

    // Strip 15 starts at the longitude where strip 0 starts, one step past a full turn.
    const std::vector<Vertex> first = VerticesOf(*group.MeshAt(0));
    const std::vector<Vertex> last = VerticesOf(*group.MeshAt(15));
    for (size_t i = 0; i < 9; ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(last[2 * i].position[k], first[2 * i].position[k], 1e-5f);
            EXPECT_NEAR(last[2 * i + 1].position[k], first[2 * i + 1].position[k], 1e-5f);
        }
    }
    EXPECT_FLOAT_EQ(last[1].u, 16.0f / 15);
}

TEST_F(Builders, SecondBuilderOnOneModelKeepsTheFirstGroupsMeshes) {
    Model model;
    BuildBox(&model, 1, &material, 0xFFFFFFFF, 1, 1, &shader);
    const Mesh* boxMesh = model.Group(0)->MeshAt(0);
    BuildSphere(&model, 1, 16, &material, 0xFFFFFFFF, &shader);
    ASSERT_EQ(model.GroupCount(), 2u);
    EXPECT_EQ(model.Group(0)->MeshAt(0), boxMesh);
    EXPECT_EQ(boxMesh->VertexCount(), 8);
    EXPECT_TRUE(boxMesh->IsIndexed());
}

TEST_F(Builders, PrimitiveCountsByType) {
    struct Case {
        int32_t type;
        int32_t elements;
        int32_t count;
    } cases[] = {{device::PRIMITIVE_POINT_LIST, 7, 7},    {device::PRIMITIVE_LINE_LIST, 7, 3},
                 {device::PRIMITIVE_LINE_STRIP, 7, 6},    {device::PRIMITIVE_TRIANGLE_LIST, 7, 2},
                 {device::PRIMITIVE_TRIANGLE_STRIP, 7, 5}, {device::PRIMITIVE_TRIANGLE_FAN, 7, 5},
                 {99, 7, 11}};
    for (const Case& c : cases) {
        EXPECT_EQ(PrimitiveCountFor(c.type, c.elements, 11), c.count) << "type " << c.type;
    }
}

TEST_F(Builders, FailedBufferLeavesAPrimitiveThatDrawsNothing) {
    Shader noFormat;   // stride -1: no buffer can be made for it
    Model model;
    BuildQuad(&model, 1, 1, &material, QUAD_HORIZONTAL, 0xFFFFFFFF, 1, 1, &noFormat);
    const Mesh& mesh = *model.Group(0)->MeshAt(0);
    EXPECT_EQ(mesh.PrimitiveCount(), 1);
    EXPECT_EQ(mesh.VertexBuffer(0), nullptr);
    EXPECT_EQ(Journal().Count("CreateVertexBuffer"), 0u);
}

TEST_F(Builders, TooFewSphereSegmentsBuildNothing) {
    Model model;
    BuildSphere(&model, 1, 1, &material, 0xFFFFFFFF, &shader);
    EXPECT_EQ(model.GroupCount(), 0u);
}

TEST_F(Builders, UpdateVerticesStaysInsideTheBuffer) {
    Model model;
    BuildQuad(&model, 2, 2, &material, QUAD_HORIZONTAL, 0xFFFFFFFF, 1, 1, &shader);
    Mesh& mesh = model.StoredMesh(0);
    Vertex five[5] = {};
    five[0].position[0] = 42;
    EXPECT_FALSE(mesh.UpdateVertices(five, 5));
    EXPECT_TRUE(mesh.UpdateVertices(five, 1));
    EXPECT_FLOAT_EQ(VerticesOf(mesh)[0].position[0], 42);
}

}  // namespace
}  // namespace tuk
