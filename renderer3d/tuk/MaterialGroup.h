// tuk::MaterialGroup: the meshes of a model drawn with one material. Owns neither.
#pragma once

#include <cstddef>
#include <vector>

namespace tuk {

struct Material;
class Mesh;

class MaterialGroup {
public:
    virtual ~MaterialGroup() = default;
    virtual void SetMaterial(Material* m) { material = m; }
    virtual Material* GetMaterial() const { return material; }
    virtual void AddMesh(Mesh* mesh) { meshes.push_back(mesh); }
    virtual size_t MeshCount() const { return meshes.size(); }
    virtual Mesh* MeshAt(size_t i) const { return i < meshes.size() ? meshes[i] : nullptr; }

private:
    Material* material = nullptr;
    std::vector<Mesh*> meshes;
};

}  // namespace tuk
