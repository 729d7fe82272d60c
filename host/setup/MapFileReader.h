// Reading map files: the grid and spawn points of the match come from here.
#pragma once

#include <memory>
#include <string>

#include "game/Map.h"

namespace VK {

// Lists the ".cfg" files under directory, chooses one by name and reads it, reporting on
// standard output. Null when there is no map file or the chosen one is not a map.
std::unique_ptr<SMap> DetectMap(const std::string& directory, const std::string& name);

// Reads one map file; null when it is not a map.
std::unique_ptr<SMap> ReadMapFile(const std::string& path);

}  // namespace VK
