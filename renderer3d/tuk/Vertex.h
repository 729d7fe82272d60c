// Vertex: the engine's one vertex layout, and its vertex declaration.
#pragma once

#include "tuk/device/Types.h"

#include <cstdint>

namespace tuk {

struct Vertex {
    float position[3];
    float normal[3];
    uint32_t colour;    // A8R8G8B8
    float u;
    float v;
};
static_assert(sizeof(Vertex) == 36, "Vertex is 36 bytes");

// The declaration of Vertex, ended by DECLARATION_END.
const device::VertexElement* VertexElements();

}  // namespace tuk
