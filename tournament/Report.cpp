#include "Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Match.h"
#include "ReportPage.h"

namespace VK::Tournament {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

void Count(SResults& results, double points) {
    if (points == 1) results.wins += 1;
    else if (points == 0) results.losses += 1;
    else results.ties += 1;
}

json Number(double value) { return std::isfinite(value) ? json(std::round(value * 100) / 100) : json(nullptr); }

std::string EloText(double value) {
    if (std::isinf(value)) return value > 0 ? "+inf" : "-inf";
    if (value == 0) value = 0;  // no "-0.0"
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f", value);
    return text;
}

}  // namespace

std::optional<double> Points(const SOutcome& outcome, ESide side) {
    switch (outcome.result) {
    case EResult::Blue: return side == ESide::Blue ? 1.0 : 0.0;
    case EResult::Red: return side == ESide::Red ? 1.0 : 0.0;
    case EResult::Tie: return 0.5;
    default:
        if (outcome.culprit == ESide::None) return std::nullopt;
        return outcome.culprit == side ? 0.0 : 1.0;
    }
}

SReport Fold(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes) {
    SReport report;
    report.planned = static_cast<int64_t>(plan.matches.size());
    report.entrants.resize(plan.entrants.size());
    report.perMap.assign(plan.maps.size(), std::vector<SResults>(plan.entrants.size()));
    for (const SMatchSpec& match : plan.matches) {
        const auto& outcome = outcomes[static_cast<size_t>(match.index)];
        if (!outcome) continue;
        ++report.played;
        const bool failed = outcome->result == EResult::Failed;
        if (failed) ++report.failed;
        for (const auto& [side, entrant] : {std::pair{ESide::Blue, match.blue}, std::pair{ESide::Red, match.red}}) {
            if (failed) ++report.entrants[entrant].failed;
            const auto points = Points(*outcome, side);
            if (!points) continue;
            Count(report.entrants[entrant].results, *points);
            Count(report.perMap[match.map][entrant], *points);
        }
    }
    if (plan.mode == EMode::AB) {
        for (size_t first = 0; first + 1 < plan.matches.size(); first += 2) {
            const auto& one = outcomes[first];
            const auto& two = outcomes[first + 1];
            if (!one || !two) continue;
            // The first entrant is blue in the first match of every pair.
            const ESide firstSide = plan.matches[first].blue == 0 ? ESide::Blue : ESide::Red;
            const ESide secondSide = plan.matches[first + 1].blue == 0 ? ESide::Blue : ESide::Red;
            const auto a = Points(*one, firstSide), b = Points(*two, secondSide);
            if (a && b) report.pairs.Add(*a, *b);
        }
        report.sprt = Sprt(report.pairs, plan.sprt);
        const SElo elo = EloFromPairs(report.pairs);
        report.entrants[0].elo = elo;
        report.entrants[1].elo = {-elo.elo, -elo.high, -elo.low};
    } else {
        for (SStanding& standing : report.entrants) standing.elo = EloFromResults(standing.results);
    }
    return report;
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string MatchesCsv(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes,
                       const fs::path& planFolder) {
    std::string csv = "index,map,rules,seed,blue,red,result,cycles,seconds,replay,failure\n";
    for (const SMatchSpec& match : plan.matches) {
        const auto& outcome = outcomes[static_cast<size_t>(match.index)];
        if (!outcome) continue;
        std::string replay;
        if (plan.replays) {
            const fs::path file = MatchFolder(fs::path(), match.index) / "replay.vkr";
            std::error_code ec;
            if (fs::exists(planFolder / file, ec)) replay = file.string();
        }
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", outcome->seconds);
        csv += std::to_string(match.index) + "," + plan.maps[match.map].name + "," + plan.rules[match.rules].name + "," +
               std::to_string(match.seed) + "," + plan.entrants[match.blue].name + "," + plan.entrants[match.red].name +
               "," + ResultName(outcome->result) + "," + std::to_string(outcome->cycles) + "," + seconds + "," +
               CsvField(replay) + "," + CsvField(outcome->failure) + "\n";
    }
    return csv;
}

std::string SummaryJson(const SPlan& plan, const SReport& report) {
    json entrants = json::array(), maps = json::array();
    for (size_t i = 0; i < plan.entrants.size(); ++i) {
        const SStanding& s = report.entrants[i];
        entrants.push_back({{"name", plan.entrants[i].name},
                            {"wins", static_cast<int64_t>(s.results.wins)},
                            {"ties", static_cast<int64_t>(s.results.ties)},
                            {"losses", static_cast<int64_t>(s.results.losses)},
                            {"failed", s.failed},
                            {"score", Number(s.results.Score())},
                            {"elo", Number(s.elo.elo)},
                            {"elo_low", Number(s.elo.low)},
                            {"elo_high", Number(s.elo.high)}});
    }
    for (size_t m = 0; m < plan.maps.size(); ++m) {
        json perEntrant = json::array();
        for (size_t i = 0; i < plan.entrants.size(); ++i) {
            const SResults& r = report.perMap[m][i];
            perEntrant.push_back({{"name", plan.entrants[i].name},
                                  {"wins", static_cast<int64_t>(r.wins)},
                                  {"ties", static_cast<int64_t>(r.ties)},
                                  {"losses", static_cast<int64_t>(r.losses)}});
        }
        maps.push_back({{"map", plan.maps[m].name}, {"entrants", perEntrant}});
    }
    json root = {{"mode", ModeName(plan.mode)},
                 {"planned", report.planned},
                 {"played", report.played},
                 {"failed", report.failed},
                 {"entrants", entrants},
                 {"maps", maps}};
    if (report.sprt) {
        json pentanomial = json::array();
        for (double count : report.pairs.counts) pentanomial.push_back(static_cast<int64_t>(count));
        root["sprt"] = {{"llr", Number(report.sprt->llr)},
                        {"lower", Number(report.sprt->lower)},
                        {"upper", Number(report.sprt->upper)},
                        {"decision", DecisionName(report.sprt->decision)},
                        {"elo0", plan.sprt.elo0},
                        {"elo1", plan.sprt.elo1},
                        {"alpha", plan.sprt.alpha},
                        {"beta", plan.sprt.beta},
                        {"pairs", static_cast<int64_t>(report.pairs.Pairs())},
                        {"pentanomial", pentanomial}};
    }
    return root.dump(2) + "\n";
}

std::string StandingsTable(const SPlan& plan, const SReport& report) {
    std::vector<size_t> order(plan.entrants.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return report.entrants[a].results.Score() > report.entrants[b].results.Score();
    });
    size_t width = 7;
    for (const SEntrant& e : plan.entrants) width = std::max(width, e.name.size());
    std::ostringstream out;
    char line[512];
    std::snprintf(line, sizeof line, "%-*s %6s %6s %6s %6s %6s %8s  %s\n", static_cast<int>(width), "entrant", "wins",
                  "ties", "losses", "failed", "score", "elo", "95% interval");
    out << line;
    for (size_t i : order) {
        const SStanding& s = report.entrants[i];
        std::snprintf(line, sizeof line, "%-*s %6lld %6lld %6lld %6lld %6.3f %8s  [%s, %s]\n", static_cast<int>(width),
                      plan.entrants[i].name.c_str(), static_cast<long long>(s.results.wins),
                      static_cast<long long>(s.results.ties), static_cast<long long>(s.results.losses),
                      static_cast<long long>(s.failed), s.results.Score(), EloText(s.elo.elo).c_str(),
                      EloText(s.elo.low).c_str(), EloText(s.elo.high).c_str());
        out << line;
    }
    out << report.played << " of " << report.planned << " matches played, " << report.failed << " failed\n";
    if (report.sprt) {
        std::snprintf(line, sizeof line,
                      "SPRT elo0 %g elo1 %g alpha %g beta %g: %lld pairs, LLR %.3f in [%.3f, %.3f]: %s\n",
                      plan.sprt.elo0, plan.sprt.elo1, plan.sprt.alpha, plan.sprt.beta,
                      static_cast<long long>(report.pairs.Pairs()), report.sprt->llr, report.sprt->lower,
                      report.sprt->upper,
                      report.sprt->decision == ESprtDecision::H1   ? "H1 accepted"
                      : report.sprt->decision == ESprtDecision::H0 ? "H0 accepted"
                                                                   : "no decision");
        out << line;
    }
    return out.str();
}

std::vector<std::optional<SOutcome>> ReadOutcomes(const SPlan& plan, const fs::path& planFolder) {
    std::vector<std::optional<SOutcome>> outcomes(plan.matches.size());
    for (const SMatchSpec& match : plan.matches) outcomes[static_cast<size_t>(match.index)] = ReadOutcome(planFolder, match.index);
    return outcomes;
}

bool WriteReport(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes, const fs::path& planFolder,
                 const SReport& report, std::string& error) {
    const std::string summary = SummaryJson(plan, report);
    if (!WriteFileAtomically(planFolder / "matches.csv", MatchesCsv(plan, outcomes, planFolder)) ||
        !WriteFileAtomically(planFolder / "summary.json", summary)) {
        error = "cannot write the results into " + planFolder.string();
        return false;
    }
    return WriteReportPage(plan, outcomes, planFolder, summary, error);
}

}  // namespace VK::Tournament
