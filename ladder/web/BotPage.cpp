// A bot: its versions (active, retired, rejected with the reason), a rating history plot per
// version, its record against each opponent's version, its last matches.
#include <cmath>

#include "Html.h"
#include "Render.h"

namespace VK::Ladder::Web {

namespace {

// A dash stands in for any value that is not a number, null and missing fields included.
std::string Number(const json& value, int digits = 1) {
    return value.is_number() ? FormatNumber(value.get<double>(), digits) : "–";
}

// The bounds appear only when both low and high are numbers, e.g. 1480.2 and 1530.7 give "
// [1480.2, 1530.7]"; one missing bound drops the whole interval.
std::string Interval(const json& row) {
    if (!row.value("low", json()).is_number() || !row.value("high", json()).is_number()) return "";
    return " <span class=\"bounds\">[" + Number(row["low"]) + ", " + Number(row["high"]) + "]</span>";
}

// A side without a numeric version is shown as its escaped name alone, with no link.
std::string BotLink(const json& side) {
    const std::string name = side.value("bot", "");
    const json& version = side.value("version", json());
    if (!version.is_number()) return Escape(name);
    return "<a href=\"/bots/" + UrlEncode(name) + "\">" + Escape(name) + "</a> <span class=\"version\">v" +
           version.dump() + "</span>";
}

// Only an integer id becomes a link to its match page; anything else is a dash.
std::string MatchLink(const json& id) {
    if (!id.is_number_integer()) return "–";
    return "<a href=\"/matches/" + id.dump() + "\">" + id.dump() + "</a>";
}

// The outcome of a match for the side `mine` (blue or red).
std::string Outcome(const json& match, const std::string& mine) {
    // Any status other than settled counts as unfinished: leased reads as in play and every other
    // value as waiting.
    const std::string status = match.value("status", "");
    if (status != "settled") return status == "leased" ? "in play" : "waiting";
    const json& result = match.value("result", json());
    const std::string r = result.is_string() ? result.get<std::string>() : "";
    // The own side is tested first, so a result naming a colour is a win for that colour and a
    // loss for the other; a settled match with no recognised result, such as null, is shown as
    // failed.
    if (r == mine) return "<span class=\"win\">win</span>";
    if (r == "tie") return "<span class=\"tie\">tie</span>";
    if (r == "blue" || r == "red") return "<span class=\"loss\">loss</span>";
    return "<span class=\"failed\">failed</span>";
}

}  // namespace

// Takes the versions, opponents and matches tables from bot, falling back to an empty array when a
// key is missing or not an array, while the history plots come from the separate versions vector.
// Each section prints a note instead of a table when it has nothing to show.
std::string BotMain(const json& bot, const std::vector<json>& versions) {
    const std::string name = bot.value("bot", "");
    std::string html = "<h1>" + Escape(name) + "</h1>\n<p>Owner: " + Escape(bot.value("owner", ""));
    if (bot.value("active", json()).is_number()) html += " · active version: v" + bot["active"].dump();
    else html += " · no active version";
    if (bot.value("suspended", false)) html += " · <span class=\"mark suspended\">suspended</span>";
    html += "</p>\n";

    html +=
        "<h2>Versions</h2>\n<table class=\"versions\">\n<thead><tr><th>Version</th><th>Uploaded</th><th>Kind</th>"
        "<th>Status</th><th>Rating</th><th>Pairs</th><th>Qualification</th></tr></thead>\n<tbody>\n";
    // The fallback lives for the whole function so the references below can bind to it when a key
    // is absent.
    const json empty = json::array();
    const json& list = bot.contains("versions") && bot["versions"].is_array() ? bot["versions"] : empty;
    // Walking from the end lists the last element of the array first.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const json& v = *it;
        const std::string status = v.value("status", "");
        html += "<tr><td>v" + std::to_string(v.value("number", 0)) + "</td><td>" + FormatTime(v.value("created", 0.0)) +
                "</td><td>" + Escape(v.value("kind", "")) + ", " + std::to_string(v.value("size", 0)) + " bytes";
        // The hash line appears only when the version carries sha256.
        if (v.contains("sha256")) html += "<br><code class=\"hash\">" + Escape(v.value("sha256", "")) + "</code>";
        html += "</td><td><span class=\"status " + Escape(status) + "\">" + Escape(status) + "</span>";
        const std::string reason = v.value("reason", "");
        // A reason is shown under the status only when it is not empty.
        if (!reason.empty()) html += "<div class=\"reason\">" + Escape(reason) + "</div>";
        html += "</td><td class=\"number\">" + Number(v.value("rating", json())) + Interval(v) +
                "</td><td class=\"number\">" + std::to_string(v.value("pairs", 0)) + "</td><td>" +
                MatchLink(v.value("qualification", json())) + "</td></tr>\n";
    }
    html += "</tbody>\n</table>\n";

    html += "<h2>Rating history</h2>\n";
    bool anyHistory = false;
    // Also walked from the end; a version with no history array, or an empty one, gets no figure,
    // and the note is printed only if no version had one.
    for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
        const json& v = *it;
        if (!v.contains("history") || !v["history"].is_array() || v["history"].empty()) continue;
        anyHistory = true;
        // The label goes unescaped into HistoryPlot, which escapes it in the SVG title, and
        // escaped into the caption.
        const std::string label = name + " v" + std::to_string(v.value("number", 0));
        html += "<figure class=\"history\">" + HistoryPlot(v["history"], label) + "<figcaption>" + Escape(label) +
                "</figcaption></figure>\n";
    }
    if (!anyHistory) html += "<p class=\"note\">No rating history yet: a point is kept as pairs settle.</p>\n";

    html += "<h2>Against each opponent</h2>\n";
    const json& opponents = bot.contains("opponents") && bot["opponents"].is_array() ? bot["opponents"] : empty;
    if (opponents.empty()) {
        html += "<p class=\"note\">No counted pairs yet.</p>\n";
    } else {
        html +=
            "<table class=\"opponents\">\n<thead><tr><th>Version</th><th>Opponent</th><th>Wins</th><th>Ties</th>"
            "<th>Losses</th><th>Pairs</th><th>Elo difference</th></tr></thead>\n<tbody>\n";
        // Wins, ties and losses are printed with one decimal, so fractional counts show as they
        // are; the Elo difference carries its interval when both bounds exist.
        for (const json& o : opponents) {
            // BotLink is given a small object built from the opponent's name and version, so the
            // opponent follows the same link rules as in the match table.
            html += "<tr><td>v" + std::to_string(o.value("version", 0)) + "</td><td>" +
                    BotLink({{"bot", o.value("opponent", "")}, {"version", o.value("opponentVersion", json())}}) +
                    "</td><td class=\"number\">" + Number(o.value("wins", json()), 1) + "</td><td class=\"number\">" +
                    Number(o.value("ties", json()), 1) + "</td><td class=\"number\">" +
                    Number(o.value("losses", json()), 1) + "</td><td class=\"number\">" +
                    std::to_string(o.value("pairs", 0)) + "</td><td class=\"number\">" +
                    Number(o.value("elo", json())) + Interval(o) + "</td></tr>\n";
        }
        html += "</tbody>\n</table>\n";
    }

    html += "<h2>Last matches</h2>\n";
    const json& matches = bot.contains("matches") && bot["matches"].is_array() ? bot["matches"] : empty;
    if (matches.empty()) return html + "<p class=\"note\">No matches yet.</p>\n";
    html +=
        "<table class=\"matches\">\n<thead><tr><th>Match</th><th>Settled</th><th>Kind</th><th>Side</th>"
        "<th>Opponent</th><th>Map</th><th>Result</th><th>Forfeit</th></tr></thead>\n<tbody>\n";
    for (const json& m : matches) {
        const json blue = m.value("blue", json::object()), red = m.value("red", json::object());
        // The bot's side is blue when the blue bot's name matches the page's bot and red
        // otherwise, so a match against itself is read as blue.
        const bool isBlue = blue.value("bot", "") == name;
        const std::string side = isBlue ? "blue" : "red";
        const json& forfeit = m.value("forfeit", json());
        std::string forfeitText = "–";
        // A forfeit names the side that forfeited: the bot's own side is shown as a loss, the
        // other as a win; no forfeit shows a dash.
        if (forfeit.is_string())
            forfeitText = forfeit.get<std::string>() == side ? "<span class=\"loss\">its own</span>"
                                                             : "<span class=\"win\">the opponent's</span>";
        // Kind qualify reads as qualification and every other kind as rated; the opponent column
        // shows the side that is not the bot's.
        html += "<tr><td>" + MatchLink(m.value("id", json())) + "</td><td>" +
                (m.value("settled", json()).is_number() ? FormatTime(m["settled"].get<double>()) : "–") + "</td><td>" +
                (m.value("kind", "") == "qualify" ? "qualification" : "rated") + "</td><td><span class=\"side " + side +
                "\">" + side + "</span></td><td>" + BotLink(isBlue ? red : blue) + "</td><td>" +
                Escape(m.value("map", "")) + "</td><td>" + Outcome(m, side) + "</td><td>" + forfeitText +
                "</td></tr>\n";
    }
    return html + "</tbody>\n</table>\n";
}

}  // namespace VK::Ladder::Web
