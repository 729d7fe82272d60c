#include "tuk/Mesh.h"

#include "tuk/Render.h"
#include "tuk/Shader.h"

#include <cstring>
#include <limits>

namespace tuk {

namespace {

// n elements of `size` bytes as one buffer length, or 0 when that is no valid length.
uint32_t BufferLength(int32_t n, int32_t size) {
    if (n <= 0 || size <= 0) {
        return 0;
    }
    const uint64_t length = uint64_t(n) * uint64_t(size);
    return length > std::numeric_limits<uint32_t>::max() ? 0 : uint32_t(length);
}

// Copies length bytes into a vertex or index buffer through its lock.
template <class Buffer>
bool Fill(Buffer& buffer, const void* data, uint32_t length) {
    void* target = buffer.Lock();
    if (!target) {
        return false;
    }
    std::memcpy(target, data, length);
    return buffer.Unlock();
}

}  // namespace

bool Mesh::FillVertexBuffer(const void* vertices, int32_t n) {
    device::Device* device = Render::Instance().Device();
    const uint32_t length = BufferLength(n, Stride(0));
    if (!device || length == 0) {
        return false;
    }
    std::unique_ptr<device::VertexBuffer>& buffer = primitives[0].VertexBufferRef();
    buffer = device->CreateVertexBuffer(length);
    if (!buffer) {
        return false;
    }
    return Fill(*buffer, vertices, length);
}

bool Mesh::Build(const void* vertices, int32_t n, int32_t type, Shader* shader) {
    primitives.clear();
    primitives.emplace_back();
    vertexCount = n;
    Primitive& primitive = primitives[0];
    primitive.TypeRef() = type;
    primitive.ShaderRef() = shader;
    primitive.CountRef() = PrimitiveCountFor(type, n, primitive.Count());
    if (!vertices) {
        return true;
    }
    return FillVertexBuffer(vertices, n);
}

bool Mesh::BuildIndexed(const void* vertices, int32_t n, const PrimitiveDesc* descs, int32_t k) {
    primitives.clear();
    vertexCount = n;
    if (k <= 0 || !descs) {
        return false;
    }
    primitives.resize(size_t(k));
    device::Device* device = Render::Instance().Device();
    for (int32_t i = 0; i < k; ++i) {
        const PrimitiveDesc& desc = descs[i];
        Primitive& primitive = primitives[size_t(i)];
        primitive.TypeRef() = desc.type;
        primitive.ShaderRef() = desc.shader;
        primitive.CountRef() = PrimitiveCountFor(desc.type, desc.indexCount, primitive.Count());
        const uint32_t length = BufferLength(desc.indexCount, 4);
        if (!device || length == 0 || !desc.indices) {
            return false;
        }
        std::unique_ptr<device::IndexBuffer>& buffer = primitive.IndexBufferRef();
        buffer = device->CreateIndexBuffer(length);
        if (!buffer) {
            return false;
        }
        if (!Fill(*buffer, desc.indices, length)) {
            return false;
        }
    }
    if (!vertices) {
        return true;
    }
    return FillVertexBuffer(vertices, n);
}

bool Mesh::UpdateVertices(const void* vertices, int32_t n) {
    device::VertexBuffer* buffer = VertexBuffer(0);
    const uint32_t length = BufferLength(n, Stride(0));
    if (!buffer || !vertices || length == 0 || length > buffer->Length()) {
        return false;
    }
    return Fill(*buffer, vertices, length);
}

int32_t Mesh::Stride(int32_t i) const {
    const Shader* shader = ShaderOf(i);
    if (!shader) {
        return 0;
    }
    return shader->GetVertexFormat().Stride();
}

Primitive* Mesh::PrimitiveAt(int32_t i) {
    return i >= 0 && i < PrimitiveCount() ? &primitives[size_t(i)] : nullptr;
}

const Primitive* Mesh::PrimitiveAt(int32_t i) const {
    return i >= 0 && i < PrimitiveCount() ? &primitives[size_t(i)] : nullptr;
}

int32_t Mesh::Type(int32_t i) const {
    const Primitive* p = PrimitiveAt(i);
    return p ? p->Type() : -1;
}

int32_t Mesh::Count(int32_t i) const {
    const Primitive* p = PrimitiveAt(i);
    return p ? p->Count() : 0;
}

Shader* Mesh::ShaderOf(int32_t i) const {
    const Primitive* p = PrimitiveAt(i);
    return p ? p->Shader() : nullptr;
}

bool Mesh::IsIndexed() const {
    return IndexBuffer(0) != nullptr;
}

std::unique_ptr<device::VertexBuffer>& Mesh::VertexBufferRef(int32_t i) {
    return primitives.at(size_t(i)).VertexBufferRef();
}

device::VertexBuffer* Mesh::VertexBuffer(int32_t i) const {
    const Primitive* p = PrimitiveAt(i);
    return p ? p->VertexBuffer() : nullptr;
}

std::unique_ptr<device::IndexBuffer>& Mesh::IndexBufferRef(int32_t i) {
    return primitives.at(size_t(i)).IndexBufferRef();
}

device::IndexBuffer* Mesh::IndexBuffer(int32_t i) const {
    const Primitive* p = PrimitiveAt(i);
    return p ? p->IndexBuffer() : nullptr;
}

}  // namespace tuk
