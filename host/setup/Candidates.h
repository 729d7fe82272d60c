// Finding files by a text in their path: plug-in libraries by their extension, rules and
// map files by ".cfg", and the preferred one among them by a name from config.cfg. Plain
// substring tests on the whole path, case-sensitive, as the configuration files expect.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/PythonBotFile.h"

namespace VK {

// True when text occurs in path and its first occurrence is not at the path's first
// character. An empty text never does.
bool OccursPastStart(const std::string& path, const std::string& text);

// The files under directory whose path holds `marker` past its start, in listing order,
// each reported as " - path" on standard output.
std::vector<std::string> ListCandidates(const std::string& directory, const std::string& marker);

// "x" for "some/dir/x.so": the name a config.cfg setting would use.
std::string StemOf(const std::string& path);

// The bot files under directory in listing order, libraries (`libraryMarker` as for
// ListCandidates) and Python bots alike, each reported as " - path" on standard output.
std::vector<std::string> ListBotCandidates(const std::string& directory, const std::string& libraryMarker);

// The same files, reported later by ReportCandidates (the setup starts their sandbox
// helpers before it reports the folders one after another).
std::vector<std::string> FindBotCandidates(const std::string& directory, const std::string& libraryMarker);
void ReportCandidates(const std::vector<std::string>& candidates);

// The first candidate whose path holds `name` and loads, else the first that loads at
// all; null when none does. `chosen` points at the path of the result.
template <class Loaded, class Loader>
std::unique_ptr<Loaded> LoadPreferred(const std::vector<std::string>& candidates, const std::string& name, Loader load,
                                      const std::string*& chosen) {
    for (const std::string& path : candidates) {
        if (!OccursPastStart(path, name)) continue;
        if (auto loaded = load(path)) return chosen = &path, std::move(loaded);
    }
    // The preferred candidates are tried again here, as any other.
    for (const std::string& path : candidates)
        if (auto loaded = load(path)) return chosen = &path, std::move(loaded);
    return nullptr;
}

}  // namespace VK
