/*
 * Scans a directory for files whose path holds a marker text somewhere past its first character,
 * and reports the found paths as " - path" lines on standard output. ListCandidates finds and
 * reports in one pass. For bots the two steps are split: FindBotCandidates also accepts Python bot
 * files, and ReportCandidates prints them, which ListBotCandidates does right after finding them.
 */
#include "Candidates.h"

#include <iostream>

#include "tools/Dir.h"

namespace VK {

bool OccursPastStart(const std::string& path, const std::string& text) {
    const size_t at = path.find(text);
    // A match at index 0 does not count, so a marker found only at the path's start is skipped. An
    // empty text is found at 0 and so never counts.
    return at != std::string::npos && at != 0;
}

std::string StemOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string stem = slash == std::string::npos ? path : path.substr(slash + 1);
    // The search starts at index 1 so a leading dot stays in the stem: ".hidden.so" gives
    // ".hidden", and "a/x.tar.so" gives "x".
    const size_t dot = stem.find('.', 1);
    return dot == std::string::npos ? stem : stem.substr(0, dot);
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

std::vector<std::string> FindBotCandidates(const std::string& directory, const std::string& libraryMarker) {
    std::vector<std::string> candidates;
    for (std::string& path : Tools::CDir(directory).GetFiles())
        if (OccursPastStart(path, libraryMarker) || IsPythonBotFile(path)) candidates.push_back(std::move(path));
    return candidates;
}

void ReportCandidates(const std::vector<std::string>& candidates) {
    for (const std::string& path : candidates) std::cout << " - " << path << "\n";
}

std::vector<std::string> ListBotCandidates(const std::string& directory, const std::string& libraryMarker) {
    std::vector<std::string> candidates = FindBotCandidates(directory, libraryMarker);
    ReportCandidates(candidates);
    return candidates;
}

}  // namespace VK
