// tuk::Primitive: one draw call's worth of geometry: a type, a primitive count, the buffers
// (the index buffer only when indexed) and the shader. Owns its buffers.
#pragma once

#include "tuk/device/Device.h"

#include <cstdint>
#include <memory>

namespace tuk {

class Shader;

class Primitive {
public:
    Primitive() = default;
    Primitive(Primitive&&) = default;
    Primitive& operator=(Primitive&&) = default;
    virtual ~Primitive() = default;

    virtual std::unique_ptr<device::VertexBuffer>& VertexBufferRef() { return vertexBuffer; }
    virtual device::VertexBuffer* VertexBuffer() const { return vertexBuffer.get(); }
    virtual std::unique_ptr<device::IndexBuffer>& IndexBufferRef() { return indexBuffer; }
    virtual device::IndexBuffer* IndexBuffer() const { return indexBuffer.get(); }
    virtual int32_t Type() const { return type; }
    virtual int32_t& TypeRef() { return type; }
    virtual int32_t Count() const { return count; }
    virtual int32_t& CountRef() { return count; }
    virtual tuk::Shader* Shader() const { return shader; }
    virtual tuk::Shader*& ShaderRef() { return shader; }

private:
    int32_t type = -1;
    int32_t count = 0;
    std::unique_ptr<device::VertexBuffer> vertexBuffer;
    std::unique_ptr<device::IndexBuffer> indexBuffer;
    tuk::Shader* shader = nullptr;
};

// The number of primitives that `elements` vertices or indices make for a primitive type
// (point list n, line list n / 2, line strip n - 1, triangle list n / 3, strip and fan
// n - 2); other types give `unchanged`. Never negative.
int32_t PrimitiveCountFor(int32_t type, int32_t elements, int32_t unchanged);

}  // namespace tuk
