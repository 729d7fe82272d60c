// What the text renderer reads of the exchange record, and nothing past its bounds.
// Is: safe views of the map header and the text. Is not: a copy; the views die with the call.
#pragma once

#include <cstdint>
#include <string_view>

#include "Exchange.h"

namespace tessaline {

// A map as the record carries it: width x height cell words, row-major.
struct SMapView {
    int32_t width = 0;
    int32_t height = 0;
    const int32_t* cells = nullptr;
};

// Called by the renderer for a frame: the record's map, or an empty 0 x 0 map when the
// record carries none (no cells, or a width or height below 1).
SMapView MapOf(const SExchange& exchange);

// Called by the renderer for a frame or message: the record's text up to its NUL, or the
// whole text field when the NUL is missing.
std::string_view TextOf(const SExchange& exchange);

}  // namespace tessaline
