// The report page: made at build time from viewer/report/ (markup, style and code), with the
// data of one tournament put into its slot here.
#pragma once

#include <string>
#include <string_view>

namespace VK::Tournament {

// The page with no data in it.
std::string_view ReportPage();

// The page with `data` (ReportPageData's JSON) inlined; '<', '>' and '&' are written as \u
// escapes (they can only stand inside JSON strings), so no name in it can end its script.
std::string ReportPageHtml(const std::string& data);

}  // namespace VK::Tournament
