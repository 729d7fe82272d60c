// Text from users and bots into the pages: escaped for HTML, kept out of spreadsheets'
// formulas, and never raw in any page's markup.
#include <gtest/gtest.h>

#include "Form.h"
#include "Html.h"
#include "Render.h"

namespace VK::Ladder::Web {
namespace {

// The cases fix Escape's rules. The five markup characters become entities, and the & of an
// existing entity is escaped again. Control bytes other than tab and newline become \xNN in
// lowercase hex. Valid UTF-8 passes unchanged, and each byte of an invalid sequence becomes one
// U+FFFD.
TEST(Html, EscapesMarkupControlBytesAndBrokenUtf8) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"</script><script>x()</script>", "&lt;/script&gt;&lt;script&gt;x()&lt;/script&gt;"},
        {"a\" onmouseover='x' &amp;", "a&quot; onmouseover=&#39;x&#39; &amp;amp;"},
        {"\x1b[31mred\x1b[0m\r\x7f", "\\x1b[31mred\\x1b[0m\\x0d\\x7f"},
        {"tab\tand\nline", "tab\tand\nline"},
        {"caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"},
        // A lone continuation byte, an overlong '<', a surrogate, a cut-off sequence.
        {"\x80<\xc0\xbc\xed\xa0\x80\xe2\x9c",
         "\xEF\xBF\xBD&lt;\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    // In the last case the overlong '<' yields two replacements rather than a '<', so it cannot
    // produce markup; the surrogate adds three and the cut-off sequence two, seven after the
    // escaped '<'.
    for (const auto& [text, escaped] : cases) EXPECT_EQ(Escape(text), escaped) << text;
}

// A field is quoted when it holds a comma, a quote or a newline, with inner quotes doubled. A
// leading =, +, - or @ gets a ' prefix, even on "-1", and when both rules apply the prefix goes
// inside the quotes.
TEST(Html, CsvQuotesFieldsAndDisarmsFormulas) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
    };
    for (const auto& [text, field] : cases) EXPECT_EQ(CsvText(text), field) << text;
}

TEST(Html, FormFieldsAreDecodedAndMalformedOnesRefused) {
    // The key csrf appears twice and at() gives "a+b", the first value; %2B decodes to '+' while a
    // bare '+' decodes to a space.
    const auto form = ParseForm("csrf=a%2Bb&next=%2Fbots%2Fx&token=t+u&csrf=second");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->at("csrf"), "a+b");
    EXPECT_EQ(form->at("next"), "/bots/x");
    EXPECT_EQ(form->at("token"), "t u");
    // A bad escape or an escaped NUL refuses the whole form, not just that field.
    EXPECT_FALSE(ParseForm("a=%zz"));
    EXPECT_FALSE(ParseForm("a=%00"));
}

TEST(Html, ALongLogIsCutAfterAWholeLineOrWithinAnEndlessOne) {
    // The lines case grows in 1,001-byte lines until it passes 3 MiB; the other case is one 3 MiB
    // line with no newline, so the cut must fall inside it.
    const std::string line(1000, 'a');
    std::string lines;
    while (lines.size() < (3 << 20)) lines += line + "\n";
    const std::vector<std::pair<const char*, std::string>> cases = {{"lines", lines},
                                                                    {"one endless line", std::string(3 << 20, 'b')}};
    for (const auto& [what, log] : cases) {
        const std::string html = LogMain(1, "blue", "x", log);
        EXPECT_NE(html.find("<li>"), std::string::npos) << what << ": the start is shown";
        EXPECT_NE(html.find("The log goes on"), std::string::npos) << what;
        // The page, markup included, must stay smaller than the log, which shows the log was cut
        // rather than shown whole.
        EXPECT_LT(html.size(), size_t{3} << 20) << what;
    }
}

// Every page's main part with the same hostile text in every field a user or bot chose.
TEST(Html, NoPageShowsChosenTextRaw) {
    // The payload holds a tag, which can only survive if '<' is left raw, and a double quote
    // followed by a single one, which can only survive if both quote kinds are left raw.
    const std::string evil = "<img src=x onerror=alert(1)>\"'";
    const json ladder = {{"bots",
                          {{{"bot", evil},
                            {"owner", evil},
                            {"version", 1},
                            {"rank", 1},
                            {"rankRange", {1, 1}},
                            {"rating", 0.0},
                            {"low", -1.0},
                            {"high", 1.0},
                            {"pairs", 3},
                            {"provisional", true},
                            {"suspended", false}}}},
                         {"placementPairs", 2}};
    const json side = {{"bot", evil}, {"version", 1}, {"owner", evil}};
    const json match = {{"id", 7},         {"kind", "rated"},       {"status", "settled"},
                        {"blue", side},    {"red", side},           {"map", evil},
                        {"seed", 1},       {"rules", evil},         {"result", evil},
                        {"forfeit", evil}, {"forfeitReason", evil}, {"failure", evil},
                        {"culprit", evil}, {"fingerprint", evil},   {"links", {{"replay", "x"}, {"blueLog", "x"}}}};
    const json bot = {
        {"bot", evil},
        {"owner", evil},
        {"versions", {{{"number", 1}, {"kind", evil}, {"status", evil}, {"reason", evil}, {"sha256", evil}}}},
        {"opponents", {{{"version", 1}, {"opponent", evil}, {"opponentVersion", 1}}}},
        {"matches", {{{"id", 7}, {"blue", side}, {"red", side}, {"map", evil}, {"result", evil}, {"forfeit", evil}}}}};
    const json version = {{"number", 1},
                          {"status", "rejected"},
                          {"reason", evil},
                          {"history", {{{"rating", 0.0}, {"low", -1.0}, {"high", 1.0}}}},
                          {"opponents", {{{"bot", evil}, {"version", 1}, {"wins", 1}}}}};
    const json users = {{"users", {{{"name", evil}, {"tokens", 1}}}}};
    const json workers = {{"workers", {{{"name", evil}, {"lastSeen", 1.0}}}}};
    const json queue = {
        {"matches", {{{"id", 7}, {"kind", evil}, {"status", evil}, {"blue", evil}, {"red", evil}, {"worker", evil}}}}};
    const SBotRow row{evil, evil, false, 1, 1, evil};
    SVisitor visitor;
    // The visitor is logged in with the payload as name, token and path, so the frame's log-out
    // form is part of the checked markup.
    visitor.user = SPrincipal{};
    visitor.user->name = evil;
    visitor.csrf = evil;
    visitor.path = evil;
    // Every renderer gets the payload in each text argument it takes; Frame gets it as both title
    // and page word, around an empty main part.
    const std::vector<std::pair<std::string, std::string>> pages = {
        {"ladder", LadderMain(ladder, {{evil, {1.0, 1.0}}}, {})},
        {"bot", BotMain(bot, {version})},
        {"history", HistoryPlot(version["history"], evil)},
        {"match", MatchMain(match, evil)},
        {"log", LogMain(7, "blue", evil, evil + "\n" + evil)},
        {"login", LoginMain(evil, evil, evil)},
        {"upload", UploadMain(evil, {row}, 1, 1)},
        {"admin", AdminMain(evil, users, workers, queue, {row}, 2.0)},
        {"error", ErrorMain(404, evil)},
        {"frame", Frame({evil, evil}, visitor, "")},
    };
    for (const auto& [name, html] : pages) {
        // Searching the whole HTML rather than single fields also catches the payload leaking
        // through markup the renderer builds itself.
        EXPECT_EQ(html.find("<img"), std::string::npos) << name << ":\n" << html;
        EXPECT_EQ(html.find("\"'"), std::string::npos) << name << ":\n" << html;
    }
}

}  // namespace
}  // namespace VK::Ladder::Web
