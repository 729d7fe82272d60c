#include "Printable.h"

namespace VK::Tools {

std::string Printable(const std::string& text, size_t limit) {
    std::string printable = text.substr(0, limit);
    for (char& c : printable)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    if (text.size() > limit) printable += "...";
    return printable;
}

}  // namespace VK::Tools
