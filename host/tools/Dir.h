// VK::Tools::CDir lists every file below a directory, subdirectories included, as paths
// made of the directory path, "/" and the entry names. It does not open the files or
// follow a directory link back into a directory it is already inside.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace VK::Tools {

class CDir {
public:
    // Scans at once. A path that cannot be listed, and an empty path, give an empty list.
    explicit CDir(const std::string& path);
    ~CDir() = default;

    // Files directly in the directory first (sorted by name), then those below each
    // subdirectory, subdirectory by subdirectory in the same order.
    const std::vector<std::string>& GetFiles() const& { return files; }
    // On a temporary listing the files move out, so a loop over CDir(path).GetFiles() is safe.
    std::vector<std::string> GetFiles() && { return std::move(files); }

private:
    std::vector<std::string> files;
};

}  // namespace VK::Tools
