#include "ReportPageHtml.h"

#include <cstddef>
#include <stdexcept>

namespace VK::Tournament {

// Made at build time from viewer/report/ by viewer/bundle.cmake.
extern const unsigned char reportPage[];
extern const std::size_t reportPageSize;

namespace {

constexpr std::string_view dataSlot = R"(<script type="application/json" id="varnok-report">)";

}  // namespace

std::string_view ReportPage() { return {reinterpret_cast<const char*>(reportPage), reportPageSize}; }

std::string ReportPageHtml(const std::string& data) {
    const std::string_view page = ReportPage();
    const std::size_t slot = page.find(dataSlot);
    // A bundle without the slot is a build error, so this throws instead of writing a page that
    // has no data.
    if (slot == std::string_view::npos) throw std::logic_error("the report page has no slot for its data");
    const std::size_t split = slot + dataSlot.size();
    std::string html(page.substr(0, split));
    html.reserve(page.size() + data.size());
    for (const char c : data) {
        switch (c) {
        case '<': html += "\\u003c"; break;
        case '>': html += "\\u003e"; break;
        case '&': html += "\\u0026"; break;
        default: html += c;
        }
    }
    html += page.substr(split);
    return html;
}

}  // namespace VK::Tournament
