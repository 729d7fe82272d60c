// The fields of a form's body (application/x-www-form-urlencoded).
#pragma once

#include <map>
#include <optional>
#include <string>

namespace VK::Ladder::Web {

// None for a malformed escape or a NUL byte; a field given twice keeps its first value.
std::optional<std::map<std::string, std::string>> ParseForm(const std::string& body);

}  // namespace VK::Ladder::Web
