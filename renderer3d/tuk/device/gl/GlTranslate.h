// The device's values (Direct3D 9 numbering, Types.h) in OpenGL's terms: primitive modes
// and element counts, compare and blend functions, texture addressing and filtering,
// vertex attribute formats and locations. Pure functions; they call no GL.
#pragma once

#include "tuk/device/Types.h"

#include <epoxy/gl.h>

namespace tuk::device::gl {

// An A8R8G8B8 colour as red, green, blue, alpha from 0 to 1.
void ColourToFloats(uint32_t colour, float out[4]);

// The GL mode of a primitive type; false for an unknown type.
bool PrimitiveMode(uint32_t type, GLenum* mode);
// Vertices (or indices) that primitiveCount primitives of the type take.
uint64_t ElementCount(uint32_t type, uint32_t primitiveCount);

GLenum CompareFunction(uint32_t function);   // CMP_*; unknown: always
GLenum BlendFactor(uint32_t factor);         // BLEND_*; unknown: one
GLenum AddressMode(uint32_t address);        // ADDRESS_*; unknown: repeat
GLenum MagnificationFilter(uint32_t filter);
GLenum MinificationFilter(uint32_t filter, uint32_t mipFilter);

struct AttributeFormat {
    GLint size;
    GLenum type;
    GLboolean normalized;
};
// The GL form of a declaration type; false for DECLTYPE_UNUSED and unknown types.
bool AttributeFormatOf(uint8_t declarationType, AttributeFormat* format);

// The attribute location a shader declares for an element: position 0, normal 1, colour 0
// at 2, texture coordinate 0 at 3, colour 1 at 4, texture coordinates 1 to 7 at 5 to 11.
// -1 for anything else.
int AttributeLocation(uint8_t usage, uint8_t usageIndex);
constexpr int ATTRIBUTE_LOCATIONS = 12;

}  // namespace tuk::device::gl
