// What a one-file page carries in its JSON data element, as an HTML parser sees it: the
// element ends at the first end tag after its start tag, and the page's writer escaped
// '<', '>' and '&' as \u003c, \u003e and \u0026.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace VK::TestSupport {

// The text between `slotOpen` (the data element's start tag) and the first end tag after it.
inline std::string InlinedData(const std::string& html, std::string_view slotOpen) {
    const std::size_t begin = html.find(slotOpen) + slotOpen.size();
    return html.substr(begin, html.find("</script>", begin) - begin);
}

inline std::string UnescapeInlined(std::string text) {
    for (auto [escaped, plain] : {std::pair{"\\u003c", "<"}, {"\\u003e", ">"}, {"\\u0026", "&"}}) {
        for (std::size_t at; (at = text.find(escaped)) != std::string::npos;) text.replace(at, 6, plain);
    }
    return text;
}

}  // namespace VK::TestSupport
