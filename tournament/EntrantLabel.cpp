#include "EntrantLabel.h"

#include <filesystem>

namespace VK::Tournament {

namespace {

bool Allowed(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) return true;
    for (const char other : std::string(" -_.+@#()'"))
        if (c == other) return true;
    return false;
}

}  // namespace

std::string LabelProblem(const std::string& label) {
    const std::string rule = "a name is 1 to " + std::to_string(maxLabelLength) +
                             " letters, digits, spaces and - _ . + @ # ( ) ', without a space at either end";
    if (label.empty() || label.size() > maxLabelLength || label.front() == ' ' || label.back() == ' ') return rule;
    for (const char c : label)
        if (!Allowed(c)) return rule;
    return "";
}

bool SplitLabel(const std::string& word, std::string& label, std::string& rest) {
    label.clear();
    rest = word;
    const size_t equals = word.find('=');
    if (equals == std::string::npos || word.substr(0, equals).find('/') != std::string::npos) return false;
    // A file called "a=b.so" in the current folder stays a file.
    std::error_code ec;
    if (std::filesystem::is_regular_file(word.substr(0, word.find(':', equals)), ec)) return false;
    label = word.substr(0, equals);
    rest = word.substr(equals + 1);
    return true;
}

}  // namespace VK::Tournament
