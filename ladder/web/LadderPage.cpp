// The ladder: rank (with the ranks its interval allows), bot, owner, rating with its 95 %
// interval drawn as a bar on one scale for all, pairs, provisional and suspended marks, the
// last step of the rating; sorted by any column. And the same rows as CSV.
#include <algorithm>
#include <cmath>
#include <functional>

#include "Html.h"
#include "Render.h"

namespace VK::Ladder::Web {

namespace {

// Reads a JSON number as a double. Any other value, including the null passed for a missing field,
// gives `otherwise`, which is NaN unless the caller asks for a fallback such as 0.
double Real(const json& value, double otherwise = NAN) { return value.is_number() ? value.get<double>() : otherwise; }

// These are the only column keys ParseLadderSort accepts. The "95 % interval" column has no key
// and cannot be sorted.
const char* const sortKeys[] = {"rank", "bot", "owner", "rating", "pairs", "change"};

// These columns sort largest first on the first click; rank, bot and owner start ascending.
bool DescendingFirst(const std::string& key) { return key == "rating" || key == "pairs" || key == "change"; }

// One linear axis is shared by every bar, so that the intervals of different bots line up against
// each other.
struct SScale {
    double low = 0, high = 1;
    // Maps a value to a pixel offset clamped to [0, width]. On the scale 1394 to 1606, a rating of
    // 1500 gives 106 / 212 = 0.5, which is 80 of 160 pixels.
    double X(double value, double width) const { return std::clamp((value - low) / (high - low), 0.0, 1.0) * width; }
};

// Spans every finite rating, low and high of all bots, whatever order the rows are in, so the bars
// do not move when the table is resorted.
SScale ScaleOf(const json& bots) {
    double low = INFINITY, high = -INFINITY;
    for (const json& bot : bots) {
        for (const char* field : {"rating", "low", "high"}) {
            const double v = Real(bot.value(field, json()));
            if (std::isfinite(v)) low = std::min(low, v), high = std::max(high, v);
        }
    }
    // When no bot has a finite number, the default scale 0 to 1 is used.
    if (!std::isfinite(low)) return {};
    // Widens a span narrower than 1: a single value 1500 becomes 1499 to 1501, which keeps X from
    // dividing by zero.
    if (high - low < 1) low -= 1, high += 1;
    // Adds 3 % of the span on each side: 1400 to 1600 gives a pad of 6, so the scale runs from
    // 1394 to 1606.
    const double pad = (high - low) * 0.03;
    return {low - pad, high + pad};
}

// Draws a 160 by 14 SVG: an axis line, the interval as a rectangle 8 pixels high and the rating as
// a tick 2 pixels wide. The aria-label gives the same bounds as text.
std::string Bar(const json& bot, const SScale& scale) {
    constexpr double width = 160;
    const double rating = Real(bot.value("rating", json())), low = Real(bot.value("low", json())),
                 high = Real(bot.value("high", json()));
    std::string svg =
        "<svg class=\"bar\" width=\"160\" height=\"14\" viewBox=\"0 0 160 14\" role=\"img\" aria-label=\"";
    // If either bound is missing or not finite, only the axis is drawn, labelled as having no
    // interval yet.
    if (!std::isfinite(low) || !std::isfinite(high)) {
        return svg + "no interval yet\"><line class=\"axis\" x1=\"0\" y1=\"7\" x2=\"160\" y2=\"7\"/></svg>";
    }
    const double x0 = scale.X(low, width), x1 = scale.X(high, width), x = scale.X(rating, width);
    // The interval rectangle is at least 1 pixel wide so that a very narrow interval stays
    // visible. The tick starts one pixel left of the rating to centre its 2-pixel width, but never
    // left of 0.
    svg += "95 % interval " + FormatNumber(low) + " to " + FormatNumber(high) +
           "\"><line class=\"axis\" x1=\"0\" y1=\"7\" x2=\"160\" y2=\"7\"/><rect class=\"interval\" x=\"" +
           FormatNumber(x0) + "\" y=\"3\" width=\"" + FormatNumber(std::max(1.0, x1 - x0)) +
           "\" height=\"8\"/><rect class=\"point\" x=\"" + FormatNumber(std::max(0.0, x - 1)) +
           "\" y=\"0\" width=\"2\" height=\"14\"/></svg>";
    return svg;
}

// Writes the rank, followed by a bracketed span of ranks only when rankRange is a two-element
// array whose ends differ. The ends are written with dump(), as JSON text.
std::string RankText(const json& bot) {
    std::string text = std::to_string(bot.value("rank", 0));
    const json& range = bot.value("rankRange", json());
    if (range.is_array() && range.size() == 2 && range[0] != range[1])
        text += " <span class=\"range\" title=\"the ranks its interval allows\">(" + range[0].dump() + "–" +
                range[1].dump() + ")</span>";
    return text;
}

}  // namespace

// Returns nullopt for an unknown key, or for an order other than "asc", "desc" or empty; the
// ladder page answers that with 400. An empty key leaves the key SLadderSort starts with. An empty
// order then takes the default direction of the chosen key, so "rating" with no order sorts
// descending.
std::optional<SLadderSort> ParseLadderSort(const std::string& key, const std::string& order) {
    SLadderSort sort;
    if (!key.empty()) {
        if (std::find(std::begin(sortKeys), std::end(sortKeys), key) == std::end(sortKeys)) return std::nullopt;
        sort.key = key;
    }
    if (order.empty()) sort.descending = DescendingFirst(sort.key);
    else if (order == "asc" || order == "desc") sort.descending = order == "desc";
    else return std::nullopt;
    return sort;
}

// Sorts pointers into the ladder's bots array rather than copies, so `ladder` must outlive `rows`.
std::string LadderMain(const json& ladder, const std::map<std::string, SRatingStep>& steps, const SLadderSort& sort) {
    const json empty = json::array();
    // A ladder without a "bots" array still renders the heading and note, then says that no bot
    // has qualified.
    const json& bots = ladder.contains("bots") && ladder["bots"].is_array() ? ladder["bots"] : empty;
    std::vector<const json*> rows;
    for (const json& bot : bots) rows.push_back(&bot);
    // A bot with no rating step sorts as -infinity: last when descending, first when ascending.
    auto change = [&](const json& bot) {
        const auto step = steps.find(bot.value("bot", ""));
        return step == steps.end() ? -INFINITY : step->second.change;
    };
    std::function<bool(const json&, const json&)> less;
    if (sort.key == "bot" || sort.key == "owner")
        less = [&](const json& a, const json& b) { return a.value(sort.key, "") < b.value(sort.key, ""); };
    else if (sort.key == "rating")
        less = [](const json& a, const json& b) {
            // A missing or non-numeric rating compares as 0.
            return Real(a.value("rating", json()), 0) < Real(b.value("rating", json()), 0);
        };
    else if (sort.key == "pairs")
        less = [](const json& a, const json& b) { return a.value("pairs", 0) < b.value("pairs", 0); };
    else if (sort.key == "change") less = [&](const json& a, const json& b) { return change(a) < change(b); };
    else less = [](const json& a, const json& b) { return a.value("rank", 0) < b.value("rank", 0); };
    // Descending order swaps the arguments instead of negating the result, so bots with equal keys
    // keep the ladder's own order under stable_sort.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const json* a, const json* b) { return sort.descending ? less(*b, *a) : less(*a, *b); });

    const int placement = ladder.value("placementPairs", 0);
    std::string html =
        "<h1>The ladder</h1>\n<p class=\"note\">Ratings are Elo-scaled Bradley-Terry fits of every "
        "counted pair of the active versions; the bar is the 95 % interval, and a rank range in "
        "brackets says which ranks the intervals allow. A version is provisional until it has "
        "played its " +
        std::to_string(placement) + " placement pairs. <a href=\"/ladder.csv\">The ladder as CSV</a>.</p>\n";
    if (rows.empty()) return html + "<p>No bot has qualified yet.</p>\n";
    html += "<table class=\"ladder\">\n<thead><tr>";
    const std::pair<const char*, const char*> columns[] = {
        {"rank", "Rank"},      {"bot", "Bot"},     {"owner", "Owner"},       {"rating", "Rating"},
        {"", "95 % interval"}, {"pairs", "Pairs"}, {"change", "Last change"}};
    for (const auto& [key, title] : columns) {
        // The interval column has an empty key, so its header is plain text with no sort link.
        if (*key == '\0') {
            html += "<th>" + std::string(title) + "</th>";
            continue;
        }
        const bool current = sort.key == key;
        // The link on the current column flips its order. On any other column it starts with that
        // column's DescendingFirst default.
        const bool next = current ? !sort.descending : DescendingFirst(key);
        html += "<th";
        if (current) html += std::string(" aria-sort=\"") + (sort.descending ? "descending" : "ascending") + "\"";
        html += "><a href=\"/?sort=" + std::string(key) + "&amp;order=" + (next ? "desc" : "asc") + "\">" + title +
                (current ? (sort.descending ? " ▼" : " ▲") : "") + "</a></th>";
    }
    html += "</tr></thead>\n<tbody>\n";
    const SScale scale = ScaleOf(bots);
    for (const json* row : rows) {
        const json& bot = *row;
        const std::string name = bot.value("bot", "");
        html += "<tr data-bot=\"" + Escape(name) + "\"><td class=\"rank\">" + RankText(bot) +
                "</td><td><a href=\"/bots/" + UrlEncode(name) + "\">" + Escape(name) +
                "</a> <span class=\"version\">v" + std::to_string(bot.value("version", 0)) + "</span>";
        if (bot.value("provisional", false)) html += " <span class=\"mark provisional\">provisional</span>";
        if (bot.value("suspended", false)) html += " <span class=\"mark suspended\">suspended</span>";
        const double low = Real(bot.value("low", json())), high = Real(bot.value("high", json()));
        html += "</td><td>" + Escape(bot.value("owner", "")) + "</td><td class=\"number\">" +
                FormatNumber(Real(bot.value("rating", json()))) + "</td><td class=\"interval\">" + Bar(bot, scale) +
                " <span class=\"bounds\">" + FormatNumber(low) + " – " + FormatNumber(high) +
                "</span></td><td class=\"number\">" + std::to_string(bot.value("pairs", 0)) +
                "</td><td class=\"number\">";
        const auto step = steps.find(name);
        // A change of 0 is classed "up". A bot without a step shows an en dash.
        if (step != steps.end())
            html += "<span class=\"" + std::string(step->second.change >= 0 ? "up" : "down") + "\" title=\"at " +
                    FormatTime(step->second.at) + "\">" + FormatSigned(step->second.change) + "</span>";
        else html += "–";
        html += "</td></tr>\n";
    }
    return html + "</tbody>\n</table>\n";
}

// Writes the bots in the ladder's own order, unsorted, with CRLF line ends. A number that is
// missing or not numeric leaves its cell empty, and the two flags are written as 1 or 0.
std::string LadderCsv(const json& ladder) {
    std::string csv = "rank,rank_low,rank_high,bot,owner,version,rating,low,high,pairs,provisional,suspended\r\n";
    if (!ladder.contains("bots") || !ladder["bots"].is_array()) return csv;
    auto number = [](const json& value) { return value.is_number() ? value.dump() : std::string(); };
    for (const json& bot : ladder["bots"]) {
        // rankRange defaults to an empty array. Both range cells are filled only from a
        // two-element range; otherwise both stay empty.
        const json& range = bot.value("rankRange", json::array());
        csv += number(bot.value("rank", json())) + "," + (range.size() == 2 ? number(range[0]) : "") + "," +
               (range.size() == 2 ? number(range[1]) : "") + "," + CsvText(bot.value("bot", "")) + "," +
               CsvText(bot.value("owner", "")) + "," + number(bot.value("version", json())) + "," +
               number(bot.value("rating", json())) + "," + number(bot.value("low", json())) + "," +
               number(bot.value("high", json())) + "," + number(bot.value("pairs", json())) + "," +
               (bot.value("provisional", false) ? "1" : "0") + "," + (bot.value("suspended", false) ? "1" : "0") +
               "\r\n";
    }
    return csv;
}

}  // namespace VK::Ladder::Web
