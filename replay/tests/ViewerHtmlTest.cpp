#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "InlinedJson.h"
#include "replay/ViewerHtml.h"

namespace VK::Replay {
namespace {

constexpr std::string_view slotOpen = R"(<script type="application/json" id="varnok-match">)";

std::string Html(std::string_view json) {
    std::ostringstream out;
    EXPECT_TRUE(WriteViewerHtml(out, json));
    return out.str();
}

std::string InlinedData(const std::string& html) { return TestSupport::InlinedData(html, slotOpen); }

TEST(WriteViewerHtml, TextThatWouldEndOrBendTheScriptStaysInsideIt) {
    const char* const jsons[] = {
        R"({"name": "</script><script>alert(1)</script>"})",
        R"({"name": "</SCRIPT >"})",
        R"({"talk": "<!--<script>"})",
        R"({"talk": "a & b > c <"})",
        R"({"name": "<\/script>"})",
    };
    for (const char* json : jsons) {
        SCOPED_TRACE(json);
        const std::string html = Html(json);
        const std::string data = InlinedData(html);
        EXPECT_EQ(data.find_first_of("<>&"), std::string::npos);
        EXPECT_EQ(TestSupport::UnescapeInlined(data), json);
        // Everything after the data is the page's own, untouched.
        const std::string_view page = ViewerPage();
        EXPECT_EQ(html.size() - data.size(), page.size());
        EXPECT_TRUE(html.ends_with(page.substr(page.find(slotOpen) + slotOpen.size())));
    }
}

TEST(WriteViewerHtml, PageIsOneFileWithItsCodeAndStylesInline) {
    const std::string html = Html(R"({"format": "varnok-replay-export"})");
    EXPECT_NE(html.find("<style>"), std::string::npos);
    EXPECT_NE(html.find("<script type=\"module\">"), std::string::npos);
    EXPECT_NE(html.find("window.varnokViewer"), std::string::npos);
    for (const char* external : {"src=\"", "href=\""}) EXPECT_EQ(html.find(external), std::string::npos) << external;
}

TEST(WriteViewerHtml, ReportsAStreamThatFailed) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_FALSE(WriteViewerHtml(out, "{}"));
}

}  // namespace
}  // namespace VK::Replay
