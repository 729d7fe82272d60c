// tuk::StaticBatch: copies of one shape at fixed places (the walls), merged into one vertex
// and one index buffer when built and drawn with one call per pass, whatever their number.
// The copies are grouped in regions, each with a bounding sphere: Draw tests every region
// against the frustum (into the shadow map, also against the light's cone) and draws the
// visible regions' index ranges in that one call.
//
// Built on the host thread before the first frame; never changes after.
#pragma once

#include "tuk/Builders.h"
#include "tuk/DrawProc.h"
#include "tuk/Mesh.h"
#include "tuk/device/Maths.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tuk {

struct Material;
class Shader;

class StaticBatch : public DrawProc {
public:
    // Sides of the shape's bounding box. A copy leaves out the triangles lying in a side a
    // neighbour covers: never seen, never the nearest to the light, yet each costs the
    // rasteriser its setup and its blocks.
    static constexpr uint8_t SIDE_HIGH_X = 1;
    static constexpr uint8_t SIDE_LOW_X = 2;
    static constexpr uint8_t SIDE_HIGH_Z = 4;
    static constexpr uint8_t SIDE_LOW_Z = 8;

    // One copy: where its shape's origin goes, its region, and the sides covered there.
    struct Place {
        Vector3 position;
        int32_t region;
        uint8_t covered = 0;
    };
    // Vertex and index bytes of a batch at most: a huge map's walls must not exhaust memory.
    static constexpr uint64_t MAX_BYTES = uint64_t(128) << 20;

    // Host thread, before the first frame: the copies of `shape` at `places`, by region,
    // drawn with material and shader. Beyond MAX_BYTES only the copies nearest the origin
    // are kept (Truncated, and a message). False (nothing drawn) without a device or places.
    bool Build(const MeshData& shape, std::vector<Place> places, Material* material,
               Shader* shader, uint64_t maxBytes = MAX_BYTES);
    void Draw(const PassInfo* passInfo) override;
    // The material's colour as the host set it, for the render thread.
    void Commit() override;
    // Walls never change once built: their shadow is kept until the batch is built again.
    uint64_t StaticShadowVersion() const override { return drawnVersion; }

    size_t RegionCount() const { return regions.size(); }
    size_t CopyCount() const { return copies; }
    bool Truncated() const { return truncated; }
    // The merged buffers (tests).
    const Mesh& Merged() const { return mesh; }

private:
    struct Region {
        Vector4 sphere;
        device::IndexRange range;
    };

    Mesh mesh;
    Material* material = nullptr;
    std::vector<Region> regions;
    std::vector<device::IndexRange> visible;   // Draw's, sized once
    std::vector<std::pair<float, uint32_t>> order;   // Draw's: view depth, region
    size_t copies = 0;
    bool truncated = false;
    uint64_t builtVersion = 0;   // host thread; unique to each successful Build
    uint64_t drawnVersion = 0;   // the render thread's, from Commit
};

}  // namespace tuk
