// A match: the two teams, the map with its recipe and seed, the result and how it ended, the
// replay in the web viewer, and for the owner of a bot in it the link to that bot's log. And
// the log itself as a page.
#include <sstream>

#include "Html.h"
#include "Render.h"

namespace VK::Ladder::Web {

namespace {

// Returns a string's value, or empty for any other JSON value, so missing fields read as "".
std::string Text(const json& value) { return value.is_string() ? value.get<std::string>() : ""; }

// One side's block, with the colour used as its class and label. A numeric version marks a ladder
// bot, which gets a link to its page and "vN". Without a version the side is named as the
// qualification's opponent and is not linked.
std::string Team(const json& side, const char* colour) {
    const std::string name = side.value("bot", "");
    std::string html =
        "<div class=\"team " + std::string(colour) + "\"><span class=\"side " + colour + "\">" + colour + "</span> ";
    if (side.value("version", json()).is_number())
        html += "<a href=\"/bots/" + UrlEncode(name) + "\">" + Escape(name) + "</a> <span class=\"version\">v" +
                side["version"].dump() + "</span>";
    else html += Escape(name) + " <span class=\"note\">(the qualification's opponent)</span>";
    return html + "</div>";
}

// The status is checked first, because a pending or leased match has no result yet. A known result
// is turned into prose. Any other result string is shown escaped as it stands, and no result at
// all gives an empty cell.
std::string ResultText(const json& match) {
    const std::string status = match.value("status", "");
    if (status == "pending") return "waiting for a worker";
    if (status == "leased") return "in play";
    const std::string result = Text(match.value("result", json()));
    if (result == "blue") return "blue won";
    if (result == "red") return "red won";
    if (result == "tie") return "a tie";
    if (result == "failed") return "the match failed";
    return Escape(result);
}

}  // namespace

std::string MatchMain(const json& match, const std::string& viewer) {
    const std::string id = std::to_string(match.value("id", 0));
    // Only kind "qualify" gets the qualification note; every other kind is called a rated match. "
    // of pair N." is added when pair is a number.
    const bool qualification = match.value("kind", "") == "qualify";
    std::string html =
        "<h1>Match " + id + "</h1>\n<p class=\"note\">" +
        (qualification ? "A qualification: the new version plays blue against the starter bot." : "A rated match") +
        (match.value("pair", json()).is_number() ? " of pair " + match["pair"].dump() + "." : "") +
        "</p>\n<section class=\"teams\">" + Team(match.value("blue", json::object()), "blue") +
        Team(match.value("red", json::object()), "red") + "</section>\n<dl class=\"facts\">\n";
    const std::string map = match.value("map", "");
    // The seed is written as JSON text, so a missing seed shows as null.
    const std::string seed = match.value("seed", json()).dump();
    html += "<dt>Map</dt><dd>";
    if (match.value("generated", false))
        html += "generated from the recipe <code>" + Escape(map) + "</code> with seed <code>" + seed + "</code>";
    else html += "the arena's map <code>" + Escape(map) + "</code> (seed <code>" + seed + "</code>)";
    html += "</dd>\n<dt>Rules</dt><dd>" + Escape(match.value("rules", "")) + ", " +
            std::to_string(match.value("cycleLimit", 0)) + " cycles at most, " +
            std::to_string(match.value("teamSize", 1)) + " bot" + (match.value("teamSize", 1) == 1 ? "" : "s") +
            " a side</dd>\n<dt>Result</dt><dd class=\"result\">" + ResultText(match) + "</dd>\n";
    // The pieces are joined with ", " between cycles and time, and with "; " before a forfeit or a
    // failure. A culprit is added in parentheses after whatever comes before it. For example:
    // "after 1200 cycles; blue forfeited: REASON (caused by blue)".
    std::string ended;
    if (match.value("cycles", json()).is_number()) ended += "after " + match["cycles"].dump() + " cycles";
    if (match.value("seconds", json()).is_number())
        ended += (ended.empty() ? "" : ", ") + FormatNumber(match["seconds"].get<double>(), 1) + " s";
    const std::string forfeit = Text(match.value("forfeit", json()));
    // A forfeit of "none" is skipped, just like an empty one.
    if (!forfeit.empty() && forfeit != "none")
        ended += (ended.empty() ? "" : "; ") + Escape(forfeit) +
                 " forfeited: " + Escape(Text(match.value("forfeitReason", json())));
    const std::string failure = Text(match.value("failure", json()));
    if (!failure.empty()) ended += (ended.empty() ? "" : "; ") + std::string("failure: ") + Escape(failure);
    const std::string culprit = Text(match.value("culprit", json()));
    if (!culprit.empty() && culprit != "none") ended += " (caused by " + Escape(culprit) + ")";
    // The whole row is left out when none of these facts is known.
    if (!ended.empty()) html += "<dt>How it ended</dt><dd>" + ended + "</dd>\n";
    if (match.value("settled", json()).is_number())
        html += "<dt>Settled</dt><dd>" + FormatTime(match["settled"].get<double>()) + "</dd>\n";
    const std::string fingerprint = Text(match.value("fingerprint", json()));
    if (!fingerprint.empty()) html += "<dt>Fingerprint</dt><dd><code>" + Escape(fingerprint) + "</code></dd>\n";
    html += "</dl>\n";

    const json links = match.value("links", json::object());
    // Log links appear only when the match JSON lists blueLog or redLog. Each href is built from
    // the match id and the side, not taken from the link's value.
    if (links.contains("blueLog") || links.contains("redLog")) {
        html += "<p class=\"logs\">Your bot's log: ";
        for (const char* side : {"blue", "red"})
            if (links.contains(std::string(side) + "Log"))
                html += "<a class=\"log-link\" href=\"/matches/" + id + "/logs/" + side + "\">the " + side +
                        " bot's log</a> ";
        html += "</p>\n";
    }
    // When there is a viewer path, the viewer goes in an iframe sandboxed to allow scripts only,
    // with a download link beside it. Without a viewer path, only a settled match says it has no
    // replay; pending and leased matches show nothing here.
    if (!viewer.empty()) {
        html += "<h2>Replay</h2>\n<iframe class=\"viewer\" src=\"" + Escape(viewer) +
                "\" sandbox=\"allow-scripts\" title=\"The match in the web viewer\"></iframe>\n"
                "<p class=\"note\"><a href=\"/api/matches/" +
                id + "/replay\">Download the replay</a> (without the bots' printed lines): " +
                "<code>varnok-replay verify</code> checks it.</p>\n";
    } else if (match.value("status", "") == "settled") {
        html += "<p class=\"note\">This match has no replay.</p>\n";
    }
    return html;
}

// Renders a bot's log as an ordered list with one escaped item per line, capped at shownBytes.
std::string LogMain(int64_t match, const std::string& side, const std::string& bot, const std::string& log) {
    const std::string id = std::to_string(match);
    std::string html = "<h1>The log of " + Escape(bot) + "</h1>\n<p class=\"note\">What the " + side +
                       " bot printed in <a href=\"/matches/" + id + "\">match " + id +
                       "</a>, line by line; control bytes are shown as <code>\\xNN</code>. <a href=\"/api/matches/" +
                       id + "/logs/" + side + "\">Download it</a>.</p>\n";
    // 2 << 20 is 2,097,152 bytes.
    constexpr size_t shownBytes = 2 << 20;
    const bool cut = log.size() > shownBytes;
    // Cut after a whole line when there is one; a line longer than all of it is cut as it is.
    const size_t lastLine = cut ? log.rfind('\n', shownBytes) : std::string::npos;
    // For example, a 3,000,000-byte log whose last newline at or before the cap is at index
    // 2,000,000 shows its first 2,000,001 bytes. A log with no newline up to the cap shows exactly
    // 2,097,152 bytes.
    const std::string shown = !cut ? log : log.substr(0, lastLine == std::string::npos ? shownBytes : lastLine + 1);
    // Only an empty log reaches this note, because a cut log always keeps at least one byte.
    if (shown.empty()) return html + "<p class=\"note\">The bot printed nothing.</p>\n";
    html += "<ol class=\"log\">\n";
    std::istringstream lines(shown);
    // getline drops each '\n', and a last line with no newline is still listed.
    for (std::string line; std::getline(lines, line);) html += "<li>" + Escape(line) + "</li>\n";
    html += "</ol>\n";
    // The note is added whenever the log was longer than the cap.
    if (cut) html += "<p class=\"note\">The log goes on: download it to read the rest.</p>\n";
    return html;
}

}  // namespace VK::Ladder::Web
