/*
 * Splits a form body on & into name=value parts, skips empty parts such as the middle of
 * "a=1&&b=2", and percent-decodes both halves; a part without = gets an empty value, and one
 * failed decode rejects the whole body.
 */
#include "Form.h"

#include "Http.h"

namespace VK::Ladder::Web {

std::optional<std::map<std::string, std::string>> ParseForm(const std::string& body) {
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string part = body.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        const size_t equals = part.find('=');
        std::string name, value;
        if (!PercentDecode(part.substr(0, equals), name, true) ||
            !PercentDecode(equals == std::string::npos ? "" : part.substr(equals + 1), value, true))
            return std::nullopt;
        fields.emplace(std::move(name), std::move(value));
    }
    return fields;
}

}  // namespace VK::Ladder::Web
