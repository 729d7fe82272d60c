// varnok-map check FILE...: reads each map as Varnok would, prints its problems with file
// and line and a small preview of what a match would play. Exit 1 when any file has a
// problem, 2 on a usage error.
#include <cstring>
#include <iostream>

#include "setup/MapCheck.h"
#include "setup/Map.h"

namespace {

int Usage() {
    std::cerr << "usage: varnok-map check FILE...\n";
    return 2;
}

bool CheckOne(const std::string& path) {
    const auto map = VK::ReadMap(path);
    const auto problems = VK::Diag::CheckMap(path, map.get());
    VK::Diag::PrintMapProblems(std::cout, path, problems, 50);
    if (map) {
        std::cout << path << ": " << map->width << " x " << map->height << ", id " << map->id << ", "
                  << map->blueSpawns.size() << " blue and " << map->redSpawns.size() << " red spawn points"
                  << (problems.empty() ? ", no problems" : "") << "\n"
                  << VK::Diag::MapPreview(*map, 64, 24);
    }
    return problems.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "check") != 0) return Usage();
    bool allGood = true;
    for (int i = 2; i < argc; ++i) allGood = CheckOne(argv[i]) && allGood;
    return allGood ? 0 : 1;
}
