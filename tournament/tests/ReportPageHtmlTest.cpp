// The report page as varnok-tournament writes it: the page made from viewer/report/ with the
// data in its slot, where no text from an entrant's name or a failure can end the script.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "InlinedJson.h"
#include "tournament/ReportPageHtml.h"

namespace VK::Tournament {
namespace {

constexpr std::string_view slotOpen = R"(<script type="application/json" id="varnok-report">)";

std::string InlinedData(const std::string& html) { return TestSupport::InlinedData(html, slotOpen); }

TEST(ReportPageHtml, TextThatWouldEndOrBendTheScriptStaysInsideIt) {
    const char* const datas[] = {
        R"({"summary": {"entrants": [{"name": "</script><script>alert(1)</script>"}]}})",
        R"({"summary": {"entrants": [{"name": "</SCRIPT >"}]}})",
        R"({"matches": [{"failure": "<!--<script>"}]})",
        R"({"matches": [{"map": "a & b > c <"}]})",
    };
    const std::string_view page = ReportPage();
    ASSERT_NE(page.find(slotOpen), std::string_view::npos);
    for (const char* data : datas) {
        SCOPED_TRACE(data);
        const std::string html = ReportPageHtml(data);
        const std::string inlined = InlinedData(html);
        EXPECT_EQ(inlined.find_first_of("<>&"), std::string::npos);
        EXPECT_EQ(TestSupport::UnescapeInlined(inlined), data);
        // Everything but the data is the page's own, untouched.
        EXPECT_EQ(html.size() - inlined.size(), page.size());
        EXPECT_TRUE(html.starts_with(page.substr(0, page.find(slotOpen) + slotOpen.size())));
        EXPECT_TRUE(html.ends_with(page.substr(page.find(slotOpen) + slotOpen.size())));
    }
}

TEST(ReportPageHtml, PageIsOneFileWithItsCodeAndStylesInline) {
    const std::string html = ReportPageHtml("{}");
    EXPECT_NE(html.find("<style>\nbody {"), std::string::npos);
    EXPECT_NE(html.find("<script>\n'use strict';"), std::string::npos);
    EXPECT_TRUE(html.ends_with("show();\n</script>\n</body>\n</html>\n"));
    for (const char* external : {"src=\"", "href=\""}) EXPECT_EQ(html.find(external), std::string::npos) << external;
}

}  // namespace
}  // namespace VK::Tournament
