// One line on standard error for each setup mistake that used to pass in silence: a plug-in
// that does not load or lacks its export, a name from config.cfg that matched no file.
// Standard output is untouched. (Bots turned away at the match start: game/JoinReports.h.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VK::Diag {

// After a failed CreateBot/CreateRenderer of path: the loader's message, or that the
// export is missing (naming a C++-mangled form of it when the library has one).
void ReportPluginFailure(const std::string& path, const std::string& exportName);

// After choosing among candidates by the config.cfg setting `key` = name: says so when the
// file used is not one the name matched (no match, or the match did not load).
void ReportChoice(const std::string& key, const std::string& name, const std::string& used,
                  const std::vector<std::string>& candidates);

// "x" for "some/dir/x.so": the name a config.cfg setting would use.
std::string StemOf(const std::string& path);

}  // namespace VK::Diag
