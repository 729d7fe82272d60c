#include "tuk/StaticBatch.h"

#include "tuk/Frustum.h"
#include "tuk/Light.h"
#include "tuk/Material.h"
#include "tuk/Render.h"
#include "tuk/Shader.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace tuk {

namespace {

// For each triangle of shape, the side of its bounding box it lies in (0 for none).
std::vector<uint8_t> SidesOf(const MeshData& shape) {
    Vector3 low{shape.vertices[0].position[0], 0, shape.vertices[0].position[2]};
    Vector3 high = low;
    for (const Vertex& v : shape.vertices) {
        low = {std::min(low.x, v.position[0]), 0, std::min(low.z, v.position[2])};
        high = {std::max(high.x, v.position[0]), 0, std::max(high.z, v.position[2])};
    }
    std::vector<uint8_t> sides;
    for (size_t i = 0; i + 2 < shape.indices.size(); i += 3) {
        auto all = [&](int axis, float value) {
            for (size_t k = 0; k < 3; ++k) {
                const int32_t index = shape.indices[i + k];
                if (index < 0 || size_t(index) >= shape.vertices.size() ||
                    shape.vertices[size_t(index)].position[axis] != value) {
                    return false;
                }
            }
            return true;
        };
        sides.push_back(all(0, high.x)   ? StaticBatch::SIDE_HIGH_X
                        : all(0, low.x)  ? StaticBatch::SIDE_LOW_X
                        : all(2, high.z) ? StaticBatch::SIDE_HIGH_Z
                        : all(2, low.z)  ? StaticBatch::SIDE_LOW_Z
                                         : 0);
    }
    return sides;
}

}  // namespace

bool StaticBatch::Build(const MeshData& shape, std::vector<Place> places, Material* batchMaterial,
                        Shader* shader, uint64_t maxBytes) {
    regions.clear();
    visible.clear();
    copies = 0;
    builtVersion = 0;
    truncated = false;
    material = batchMaterial;
    if (places.empty() || shape.vertices.empty() || shape.indices.empty()) {
        return false;
    }
    const uint64_t perCopy =
        shape.vertices.size() * sizeof(Vertex) + shape.indices.size() * sizeof(int32_t);
    const size_t fit = size_t(maxBytes / perCopy);
    if (places.size() > fit) {
        // Too many to hold: those nearest the origin stay, the rest are left out.
        auto distance = [](const Place& p) {
            return p.position.x * p.position.x + p.position.z * p.position.z;
        };
        std::nth_element(places.begin(), places.begin() + ptrdiff_t(fit), places.end(),
                         [&](const Place& a, const Place& b) { return distance(a) < distance(b); });
        places.resize(fit);
        truncated = true;
        // A side covered by a copy left out would show a hole.
        for (Place& place : places) {
            place.covered = 0;
        }
        device::ThePlatform().MessageBox("TUK Library",
                                         "Too many copies in one batch: the farthest are not drawn.");
    }
    // Each region's copies next to each other, so that its indices are one range.
    std::stable_sort(places.begin(), places.end(),
                     [](const Place& a, const Place& b) { return a.region < b.region; });

    float shapeRadius = 0;
    for (const Vertex& v : shape.vertices) {
        shapeRadius = std::max(shapeRadius, std::sqrt(v.position[0] * v.position[0] +
                                                      v.position[1] * v.position[1] +
                                                      v.position[2] * v.position[2]));
    }
    const std::vector<uint8_t> sides = SidesOf(shape);
    std::vector<Vertex> vertices;
    std::vector<int32_t> indices;
    vertices.reserve(places.size() * shape.vertices.size());
    indices.reserve(places.size() * shape.indices.size());
    Vector3 low{};
    Vector3 high{};
    for (size_t i = 0; i < places.size(); ++i) {
        const Place& place = places[i];
        if (i == 0 || place.region != places[i - 1].region) {
            regions.push_back({{}, {uint32_t(indices.size()), 0}});
            low = high = place.position;
        }
        const int32_t base = int32_t(vertices.size());
        for (Vertex v : shape.vertices) {
            v.position[0] += place.position.x;
            v.position[1] += place.position.y;
            v.position[2] += place.position.z;
            vertices.push_back(v);
        }
        uint32_t kept = 0;
        for (size_t t = 0; t < sides.size(); ++t) {
            if (!(sides[t] & place.covered)) {
                for (size_t k = 0; k < 3; ++k) {
                    indices.push_back(base + shape.indices[3 * t + k]);
                }
                ++kept;
            }
        }
        Region& region = regions.back();
        region.range.primitiveCount += kept;
        low = {std::min(low.x, place.position.x), std::min(low.y, place.position.y),
               std::min(low.z, place.position.z)};
        high = {std::max(high.x, place.position.x), std::max(high.y, place.position.y),
                std::max(high.z, place.position.z)};
        const Vector3 half{(high.x - low.x) / 2, (high.y - low.y) / 2, (high.z - low.z) / 2};
        region.sphere = {low.x + half.x, low.y + half.y, low.z + half.z,
                         std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z) +
                             shapeRadius};
    }
    const PrimitiveDesc desc{device::PRIMITIVE_TRIANGLE_LIST, shader, indices.data(),
                             int32_t(indices.size())};
    if (!mesh.BuildIndexed(vertices.data(), int32_t(vertices.size()), &desc, 1)) {
        regions.clear();
        return false;
    }
    visible.reserve(regions.size());
    order.reserve(regions.size());
    copies = places.size();
    static std::atomic<uint64_t> lastVersion{0};
    builtVersion = ++lastVersion;
    return true;
}

void StaticBatch::Commit() {
    drawnVersion = builtVersion;
    if (material) {
        material->drawnDiffuse = material->diffuse;
    }
}

void StaticBatch::Draw(const PassInfo* passInfo) {
    Render& render = Render::Instance();
    Matrix wv;
    Matrix wvp;
    device::VertexBuffer* vertices = mesh.VertexBuffer(0);
    device::IndexBuffer* indices = mesh.IndexBuffer(0);
    if (!passInfo || !vertices || !indices ||
        !render.Transforms(Matrix::Identity(), &wv, &wvp)) {
        return;
    }
    const bool shadowPhase = passInfo->pass == 1 && passInfo->phase == 0;
    // Visible regions nearest first: what they hide is then rejected before it is shaded.
    order.clear();
    for (uint32_t i = 0; i < uint32_t(regions.size()); ++i) {
        const Region& region = regions[i];
        if (!SphereTouchesFrustum(wvp, region.sphere) ||
            (shadowPhase && !Light::Reaches(region.sphere))) {
            continue;
        }
        const Vector4 centre = device::Vec4Transform(
            {region.sphere.x, region.sphere.y, region.sphere.z, 1}, wv);
        order.push_back({centre.z, i});
    }
    std::sort(order.begin(), order.end());
    visible.clear();
    for (const auto& [depth, i] : order) {
        const device::IndexRange& range = regions[i].range;
        // A region right after the last one in the buffer: one range for both.
        device::IndexRange* last = visible.empty() ? nullptr : &visible.back();
        if (last && last->startIndex + last->primitiveCount * 3 == range.startIndex) {
            last->primitiveCount += range.primitiveCount;
        } else {
            visible.push_back(range);
        }
    }
    if (visible.empty()) {
        return;
    }
    render.SetTransforms(wv, wvp);
    render.UseMaterial(material);
    render.UseShader(mesh.ShaderOf(0), *passInfo);
    device::Device& device = *render.Device();
    device.SetStreamSource(0, vertices, 0, uint32_t(mesh.Stride(0)));
    device.SetIndices(indices);
    device.DrawIndexedRanges(device::PRIMITIVE_TRIANGLE_LIST, visible.data(),
                             uint32_t(visible.size()));
}

}  // namespace tuk
