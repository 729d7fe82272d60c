#include "Messages.h"

namespace tessaline {

void CRecentMessages::Store(std::string_view text) {
    if (text.empty()) return;
    if (recentMessages.size() >= capacity) recentMessages.pop_front();
    recentMessages.emplace_back(text);
}

}  // namespace tessaline
