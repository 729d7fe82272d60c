#include "tuk/Model.h"

#include "tuk/DoubleBuffer.h"
#include "tuk/Frustum.h"
#include "tuk/Material.h"
#include "tuk/Render.h"
#include "tuk/Shader.h"
#include "tuk/Texture.h"

namespace tuk {

Model::Model() {
    for (int half = 0; half < 2; ++half) {
        world[half] = Matrix::Identity();
        position[half] = {0, 0, 0, 0};
        scale[half] = {1, 1, 1, 1};
    }
}

int Model::HalfIndex(int side) {
    return HalfOf(side);
}

void Model::AddGroup(MaterialGroup* group) {
    groups.push_back(group);
}

MaterialGroup* Model::Group(size_t i) const {
    return i < groups.size() ? groups[i] : nullptr;
}

void Model::SetScale(float s) {
    scale[HalfOf(HOST_SIDE)] = {s, s, s, 1};
}

void Model::SetScale(float x, float y, float z) {
    scale[HalfOf(HOST_SIDE)] = {x, y, z, 1};
}

void Model::SetPosition(float x, float y, float z) {
    position[HalfOf(HOST_SIDE)] = {x, y, z, 1};
}

void Model::SetPosition(const Vector4& p) {
    position[HalfOf(HOST_SIDE)] = p;
}

void Model::SetBoundingSphere(float cx, float cy, float cz, float r) {
    boundingSphere = {cx, cy, cz, r};
}

void Model::SetBoundingSphere(const Vector3& centre, float r) {
    boundingSphere = {centre.x, centre.y, centre.z, r};
}

void Model::SetBoundingSphere(const Vector4& sphere) {
    boundingSphere = sphere;
}

void Model::SetVisible(bool visible) {
    flags = visible ? (flags | FLAG_VISIBLE) : (flags & ~FLAG_VISIBLE);
}

void Model::SetCastsShadow(bool casts) {
    castsShadow = casts;
}

void Model::SetShadowed(bool shadowed) {
    flags = shadowed ? (flags | FLAG_SHADOWED) : (flags & ~FLAG_SHADOWED);
}

Mesh* Model::AddMeshes(size_t n) {
    const size_t first = meshes.size();
    meshes.resize(first + n);
    return n ? &meshes[first] : nullptr;
}

MaterialGroup* Model::AddGroups(size_t n) {
    const size_t first = groupStore.size();
    groupStore.resize(first + n);
    return n ? &groupStore[first] : nullptr;
}

void Model::Commit() {
    const int h = HalfOf(HOST_SIDE);
    const int r = 1 - h;
    world[r] = world[h];
    position[r] = position[h];
    scale[r] = scale[h];
    drawnVisible = IsVisible();
    for (MaterialGroup* group : groups) {
        if (Material* material = group ? group->GetMaterial() : nullptr) {
            material->drawnDiffuse = material->diffuse;
        }
    }
}

Matrix Model::DrawnWorld() const {
    const int r = HalfOf(RENDER_SIDE);
    Matrix w = world[r];
    const float rowScale[3] = {scale[r].x, scale[r].y, scale[r].z};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            w.m[row][column] *= rowScale[row];
        }
    }
    w.m[3][0] = position[r].x;
    w.m[3][1] = position[r].y;
    w.m[3][2] = position[r].z;
    w.m[3][3] = 1;
    return w;
}

void Model::Draw(const PassInfo* passInfo) {
    if (!drawnVisible || !passInfo ||
        (passInfo->pass == 1 && passInfo->phase == 0 && !CastsShadow())) {
        return;
    }
    Render& render = Render::Instance();
    Matrix wv;
    Matrix wvp;
    if (!render.Transforms(DrawnWorld(), &wv, &wvp) || !SphereInFrustum(wvp, boundingSphere)) {
        return;
    }
    render.SetTransforms(wv, wvp);
    for (MaterialGroup* group : groups) {
        if (group) {
            DrawGroup(render, *group, *passInfo);
        }
    }
}

void Model::DrawGroup(Render& render, const MaterialGroup& group, const PassInfo& passInfo) {
    render.UseMaterial(group.GetMaterial());
    for (size_t i = 0; i < group.MeshCount(); ++i) {
        Mesh* mesh = group.MeshAt(i);
        if (!mesh || mesh->PrimitiveCount() == 0) {
            continue;
        }
        render.UseShader(mesh->ShaderOf(0), passInfo);
        DrawMesh(*render.Device(), *mesh);
    }
}

void Model::DrawMesh(device::Device& device, const Mesh& mesh) {
    // A primitive whose buffer could not be made has nothing to draw.
    device::VertexBuffer* vertices = mesh.VertexBuffer(0);
    if (!vertices) {
        return;
    }
    device.SetStreamSource(0, vertices, 0, uint32_t(mesh.Stride(0)));
    if (!mesh.IsIndexed()) {
        device.SetIndices(nullptr);
        device.DrawPrimitive(device::PrimitiveType(mesh.Type(0)), 0, uint32_t(mesh.Count(0)));
        return;
    }
    for (int32_t p = 0; p < mesh.PrimitiveCount(); ++p) {
        device::IndexBuffer* indices = mesh.IndexBuffer(p);
        if (!indices) {
            continue;
        }
        device.SetIndices(indices);
        device.DrawIndexedPrimitive(device::PrimitiveType(mesh.Type(p)), 0, 0,
                                    uint32_t(mesh.VertexCount()), 0, uint32_t(mesh.Count(p)));
    }
}

}  // namespace tuk
