#include "Candidates.h"

#include <iostream>

#include "tools/Dir.h"

namespace VK {

bool OccursPastStart(const std::string& path, const std::string& text) {
    const size_t at = path.find(text);
    return at != std::string::npos && at != 0;
}

std::vector<std::string> ListCandidates(const std::string& directory, const std::string& marker) {
    std::vector<std::string> candidates;
    for (std::string& path : Tools::CDir(directory).GetFiles()) {
        if (!OccursPastStart(path, marker)) continue;
        std::cout << " - " << path << "\n";
        candidates.push_back(std::move(path));
    }
    return candidates;
}

}  // namespace VK
