#include "tuk/device/gl/GlTranslate.h"

namespace tuk::device::gl {

void ColourToFloats(uint32_t colour, float out[4]) {
    out[0] = float((colour >> 16) & 0xFF) / 255.0f;
    out[1] = float((colour >> 8) & 0xFF) / 255.0f;
    out[2] = float(colour & 0xFF) / 255.0f;
    out[3] = float(colour >> 24) / 255.0f;
}

bool PrimitiveMode(uint32_t type, GLenum* mode) {
    switch (type) {
    case PRIMITIVE_POINT_LIST: *mode = GL_POINTS; return true;
    case PRIMITIVE_LINE_LIST: *mode = GL_LINES; return true;
    case PRIMITIVE_LINE_STRIP: *mode = GL_LINE_STRIP; return true;
    case PRIMITIVE_TRIANGLE_LIST: *mode = GL_TRIANGLES; return true;
    case PRIMITIVE_TRIANGLE_STRIP: *mode = GL_TRIANGLE_STRIP; return true;
    case PRIMITIVE_TRIANGLE_FAN: *mode = GL_TRIANGLE_FAN; return true;
    default: return false;
    }
}

uint64_t ElementCount(uint32_t type, uint32_t primitiveCount) {
    const uint64_t n = primitiveCount;
    if (n == 0) {
        return 0;
    }
    switch (type) {
    case PRIMITIVE_POINT_LIST: return n;
    case PRIMITIVE_LINE_LIST: return n * 2;
    case PRIMITIVE_LINE_STRIP: return n + 1;
    case PRIMITIVE_TRIANGLE_LIST: return n * 3;
    case PRIMITIVE_TRIANGLE_STRIP:
    case PRIMITIVE_TRIANGLE_FAN: return n + 2;
    default: return 0;
    }
}

GLenum CompareFunction(uint32_t function) {
    switch (function) {
    case CMP_NEVER: return GL_NEVER;
    case CMP_LESS: return GL_LESS;
    case CMP_EQUAL: return GL_EQUAL;
    case CMP_LESSEQUAL: return GL_LEQUAL;
    case CMP_GREATER: return GL_GREATER;
    case CMP_NOTEQUAL: return GL_NOTEQUAL;
    case CMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum BlendFactor(uint32_t factor) {
    switch (factor) {
    case BLEND_ZERO: return GL_ZERO;
    case BLEND_SRCCOLOR: return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA: return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    default: return GL_ONE;
    }
}

GLenum AddressMode(uint32_t address) {
    switch (address) {
    case ADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case ADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case ADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

GLenum MagnificationFilter(uint32_t filter) {
    return filter == TEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
}

GLenum MinificationFilter(uint32_t filter, uint32_t mipFilter) {
    const bool linear = filter == TEXF_LINEAR;
    switch (mipFilter) {
    case TEXF_POINT: return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case TEXF_LINEAR: return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    default: return linear ? GL_LINEAR : GL_NEAREST;
    }
}

bool AttributeFormatOf(uint8_t declarationType, AttributeFormat* format) {
    switch (declarationType) {
    case DECLTYPE_FLOAT1: *format = {1, GL_FLOAT, GL_FALSE}; return true;
    case DECLTYPE_FLOAT2: *format = {2, GL_FLOAT, GL_FALSE}; return true;
    case DECLTYPE_FLOAT3: *format = {3, GL_FLOAT, GL_FALSE}; return true;
    case DECLTYPE_FLOAT4: *format = {4, GL_FLOAT, GL_FALSE}; return true;
    // A8R8G8B8 in memory order B, G, R, A.
    case DECLTYPE_COLOR: *format = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}; return true;
    case DECLTYPE_UBYTE4: *format = {4, GL_UNSIGNED_BYTE, GL_FALSE}; return true;
    case DECLTYPE_SHORT2: *format = {2, GL_SHORT, GL_FALSE}; return true;
    case DECLTYPE_SHORT4: *format = {4, GL_SHORT, GL_FALSE}; return true;
    case DECLTYPE_UBYTE4N: *format = {4, GL_UNSIGNED_BYTE, GL_TRUE}; return true;
    case DECLTYPE_SHORT2N: *format = {2, GL_SHORT, GL_TRUE}; return true;
    case DECLTYPE_SHORT4N: *format = {4, GL_SHORT, GL_TRUE}; return true;
    case DECLTYPE_USHORT2N: *format = {2, GL_UNSIGNED_SHORT, GL_TRUE}; return true;
    case DECLTYPE_USHORT4N: *format = {4, GL_UNSIGNED_SHORT, GL_TRUE}; return true;
    case DECLTYPE_UDEC3: *format = {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE}; return true;
    case DECLTYPE_DEC3N: *format = {4, GL_INT_2_10_10_10_REV, GL_TRUE}; return true;
    case DECLTYPE_FLOAT16_2: *format = {2, GL_HALF_FLOAT, GL_FALSE}; return true;
    case DECLTYPE_FLOAT16_4: *format = {4, GL_HALF_FLOAT, GL_FALSE}; return true;
    default: return false;
    }
}

int AttributeLocation(uint8_t usage, uint8_t usageIndex) {
    switch (usage) {
    case USAGE_POSITION: return usageIndex == 0 ? 0 : -1;
    case USAGE_NORMAL: return usageIndex == 0 ? 1 : -1;
    case USAGE_COLOR: return usageIndex == 0 ? 2 : usageIndex == 1 ? 4 : -1;
    case USAGE_TEXCOORD: return usageIndex == 0 ? 3 : usageIndex < 8 ? 4 + usageIndex : -1;
    default: return -1;
    }
}

}  // namespace tuk::device::gl
