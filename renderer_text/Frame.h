// The map as the text renderer draws it: one character per cell, framed by '#'.
// Is: pure formatting into a string. Is not: clearing the console or knowing whether it is
// a terminal; the caller passes the line end to use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Record.h"

namespace tessaline {

// The character of one cell word; the highest-ranking bit wins, the facing bits and unknown
// bits change nothing.
char CellCharacter(int32_t cell);

// Called by the renderer for every frame: top border, one line per row, bottom border and
// one empty line, each ended with lineEnd.
void AppendFramedMap(std::string& out, const SMapView& map, std::string_view lineEnd);

}  // namespace tessaline
