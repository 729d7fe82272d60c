#include "tuk/Vertex.h"

#include <cstddef>

namespace tuk {

const device::VertexElement* VertexElements() {
    using namespace device;
    static const VertexElement elements[] = {
        {0, offsetof(Vertex, position), DECLTYPE_FLOAT3, 0, USAGE_POSITION, 0},
        {0, offsetof(Vertex, normal), DECLTYPE_FLOAT3, 0, USAGE_NORMAL, 0},
        {0, offsetof(Vertex, colour), DECLTYPE_COLOR, 0, USAGE_COLOR, 0},
        {0, offsetof(Vertex, u), DECLTYPE_FLOAT2, 0, USAGE_TEXCOORD, 0},
        DECLARATION_END,
    };
    return elements;
}

}  // namespace tuk
