#include "tuk/Primitive.h"

#include <algorithm>

namespace tuk {

int32_t PrimitiveCountFor(int32_t type, int32_t elements, int32_t unchanged) {
    int32_t count = unchanged;
    switch (type) {
    case device::PRIMITIVE_POINT_LIST: count = elements; break;
    case device::PRIMITIVE_LINE_LIST: count = elements / 2; break;
    case device::PRIMITIVE_LINE_STRIP: count = elements - 1; break;
    case device::PRIMITIVE_TRIANGLE_LIST: count = elements / 3; break;
    case device::PRIMITIVE_TRIANGLE_STRIP:
    case device::PRIMITIVE_TRIANGLE_FAN: count = elements - 2; break;
    default: break;
    }
    return std::max(count, 0);
}

}  // namespace tuk
