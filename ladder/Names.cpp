/*
 * Accepts 1 to 32 ASCII letters, digits, underscores or hyphens; any other byte, non-ASCII
 * included, rejects the name.
 */
#include "Names.h"

namespace VK::Ladder {

bool IsValidName(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    for (char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace VK::Ladder
