// Which bot files are Python bots: the setup lists and loads them as such, and the sandbox
// helper runs them in its interpreter rather than loading them as a library.
#pragma once

#include <string>
#include <string_view>

namespace VK {

// A Python bot: a path that ends in ".py" past its start.
inline bool IsPythonBotFile(const std::string& path) {
    constexpr std::string_view suffix = ".py";
    return path.size() > suffix.size() && path.ends_with(suffix);
}

}  // namespace VK
