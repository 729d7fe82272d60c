#include "SetupDiagnostics.h"

#include <algorithm>
#include <iostream>

#include "Candidates.h"
#include "tools/DLL.h"
#include "tools/ElfSymbols.h"

namespace VK::Diag {

std::string StemOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string stem = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = stem.find('.', 1);
    return dot == std::string::npos ? stem : stem.substr(0, dot);
}

void ReportPluginFailure(const std::string& path, const std::string& exportName) {
    const char* kind = exportName == "update" ? "bot library " : "renderer library ";
    const std::string& error = Tools::CDLL::LastLoadError();
    if (!error.empty()) {
        std::cerr << kind << path << " could not be loaded: " << error << "\n";
        return;
    }
    std::cerr << kind << path << " does not export \"" << exportName << "\"";
    const std::vector<std::string> symbols = Tools::ExportedSymbols(path);
    // g++ names int update(SExchange*) _Z6updateP9SExchange; Rust and others mangle alike.
    const auto mangled = std::find_if(symbols.begin(), symbols.end(), [&](const std::string& symbol) {
        return symbol.rfind("_Z", 0) == 0 && symbol.find(std::to_string(exportName.size()) + exportName) != std::string::npos;
    });
    if (mangled != symbols.end())
        std::cerr << ", only the C++ name " << *mangled << ": declare it extern \"C\" (include Exchange.h before defining it)\n";
    else
        std::cerr << ": define int " << exportName << "(SExchange*) with C linkage (extern \"C\" in C++) and default visibility\n";
}

void ReportChoice(const std::string& key, const std::string& name, const std::string& used,
                  const std::vector<std::string>& candidates) {
    if (name.empty() || used.empty() || OccursPastStart(used, name)) return;
    std::cerr << "config.cfg: " << key << " \"" << name << "\" ";
    const auto named = std::find_if(candidates.begin(), candidates.end(),
                                    [&](const std::string& path) { return OccursPastStart(path, name); });
    if (named == candidates.end()) std::cerr << "matches no file";
    else std::cerr << "matches " << *named << ", which could not be used";
    std::cerr << "; using " << used << " instead (available:";
    for (const std::string& path : candidates) std::cerr << " " << StemOf(path);
    std::cerr << ")\n";
}

}  // namespace VK::Diag
