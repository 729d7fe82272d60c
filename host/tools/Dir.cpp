#include "Dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace VK::Tools {

namespace {

using FileId = std::pair<dev_t, ino_t>;

bool ReadEntries(const std::string& path, std::vector<std::string>& names) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return false;
    while (const dirent* entry = readdir(dir)) {
        // Also skips "." and "..": names beginning with a full stop are hidden.
        if (entry->d_name[0] == '\0' || entry->d_name[0] == '.') continue;
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    // Plain byte order keeps bot ids stable from run to run.
    std::sort(names.begin(), names.end());
    return true;
}

void Scan(const std::string& path, std::vector<FileId>& descent, std::vector<std::string>& files) {
    struct stat self {};
    if (stat(path.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return;
    const FileId id{self.st_dev, self.st_ino};
    // A link back to a directory we are inside would otherwise recurse without end.
    if (std::find(descent.begin(), descent.end(), id) != descent.end()) return;

    std::vector<std::string> names;
    if (!ReadEntries(path, names)) return;

    std::vector<std::string> subdirectories;
    for (const std::string& name : names) {
        std::string entryPath = path + "/" + name;
        struct stat info {};
        if (stat(entryPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            subdirectories.push_back(std::move(entryPath));
        else
            files.push_back(std::move(entryPath));
    }

    descent.push_back(id);
    for (const std::string& subdirectory : subdirectories) Scan(subdirectory, descent, files);
    descent.pop_back();
}

}  // namespace

CDir::CDir(const std::string& path) {
    // An empty setting must never turn into "/" and a scan of the whole machine.
    if (path.empty()) return;
    std::vector<FileId> descent;
    Scan(path, descent, files);
}

}  // namespace VK::Tools
