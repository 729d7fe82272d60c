// A version's rating history as SVG: the rating after each of its points over the pairs it
// had played, the 95 % interval as a band around it, in the manner of the tournament
// report's plot.
#include <algorithm>
#include <cmath>

#include "Html.h"
#include "Render.h"

namespace VK::Ladder::Web {

// Points keep array order; one whose rating is missing or not finite is skipped, and a missing low
// or high falls back to the rating, giving a band of zero width there. No usable point yields a
// note instead of a plot.
std::string HistoryPlot(const json& history, const std::string& label) {
    struct SPoint {
        double pairs, rating, low, high;
    };
    std::vector<SPoint> points;
    if (history.is_array())
        for (const json& h : history) {
            const double rating = h.value("rating", json()).is_number() ? h["rating"].get<double>() : NAN;
            if (!std::isfinite(rating)) continue;
            const double low = h.value("low", json()).is_number() ? h["low"].get<double>() : rating;
            const double high = h.value("high", json()).is_number() ? h["high"].get<double>() : rating;
            points.push_back({static_cast<double>(h.value("pairs", 0)), rating, low, high});
        }
    if (points.empty()) return "<p class=\"note\">No rating history yet.</p>\n";
    // Pixel sizes of the drawing and its margins, matching the 520 by 180 viewBox written below.
    constexpr double width = 520, height = 180, left = 52, right = 12, top = 10, bottom = 28;
    double yLow = INFINITY, yHigh = -INFINITY, xLow = INFINITY, xHigh = -INFINITY;
    for (const SPoint& p : points) {
        yLow = std::min({yLow, p.low, p.rating});
        yHigh = std::max({yHigh, p.high, p.rating});
        xLow = std::min(xLow, p.pairs);
        xHigh = std::max(xHigh, p.pairs);
    }
    // Padding keeps both scales from collapsing: ratings all at 1500 give a range of 1495 to 1505,
    // and a single pair count of 4 gives 3.5 to 4.5, so neither division below is by zero.
    if (yHigh - yLow < 10) yLow -= 5, yHigh += 5;
    if (xHigh - xLow < 1) xLow -= 0.5, xHigh += 0.5;
    // Pairs map onto 52 to 508: with pairs running 0 to 10, a point at 5 lands at 52 + 0.5 × 456 =
    // 280. Ratings map upside down, yHigh to 10 and yLow to 152, because SVG y grows downwards.
    auto x = [&](double v) { return left + (v - xLow) / (xHigh - xLow) * (width - left - right); };
    auto y = [&](double v) { return top + (yHigh - v) / (yHigh - yLow) * (height - top - bottom); };
    std::string band, line;
    // The band polygon runs along the upper bounds left to right and back along the lower bounds
    // right to left, so its outline closes around the interval.
    for (const SPoint& p : points) band += FormatNumber(x(p.pairs)) + "," + FormatNumber(y(p.high)) + " ";
    for (auto p = points.rbegin(); p != points.rend(); ++p)
        band += FormatNumber(x(p->pairs)) + "," + FormatNumber(y(p->low)) + " ";
    for (const SPoint& p : points) line += FormatNumber(x(p.pairs)) + "," + FormatNumber(y(p.rating)) + " ";
    const SPoint& last = points.back();
    std::string svg =
        "<svg class=\"history\" width=\"520\" height=\"180\" viewBox=\"0 0 520 180\" role=\"img\">"
        "<title>" +
        Escape(label) + ": rating after each of " + std::to_string(points.size()) + " points, from " +
        FormatNumber(points.front().rating) + " to " + FormatNumber(last.rating) + "</title>";
    // Three grid lines at the bottom, middle and top of the rating range, each labelled with its
    // value rounded to a whole number, 6 pixels left of the plot.
    for (const double v : {yLow, (yLow + yHigh) / 2, yHigh}) {
        svg += "<line class=\"grid\" x1=\"" + FormatNumber(left) + "\" x2=\"" + FormatNumber(width - right) +
               "\" y1=\"" + FormatNumber(y(v)) + "\" y2=\"" + FormatNumber(y(v)) + "\"/><text class=\"tick\" x=\"" +
               FormatNumber(left - 6) + "\" y=\"" + FormatNumber(y(v) + 4) + "\" text-anchor=\"end\">" +
               FormatNumber(v, 0) + "</text>";
    }
    // The band is drawn before the line so the line sits on top; a dot marks the last point and
    // the axis caption gives the first and last pair counts.
    svg += "<polygon class=\"band\" points=\"" + band + "\"/><polyline class=\"rating\" points=\"" + line +
           "\"/><circle class=\"rating\" cx=\"" + FormatNumber(x(last.pairs)) + "\" cy=\"" +
           FormatNumber(y(last.rating)) + "\" r=\"3.5\"/><text class=\"tick\" x=\"" +
           FormatNumber((left + width - right) / 2) + "\" y=\"" + FormatNumber(height - 8) +
           "\" text-anchor=\"middle\">pairs played (" + FormatNumber(points.front().pairs, 0) + " to " +
           FormatNumber(last.pairs, 0) + ")</text></svg>\n";
    return svg;
}

}  // namespace VK::Ladder::Web
