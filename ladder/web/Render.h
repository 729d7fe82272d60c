// The pages' HTML, made from the ladder's JSON views (the same the API answers with) and a
// few rows of its own. Pure functions of their input: every text from a user or a bot goes
// through Escape (Html.h). A page is a frame (head, navigation, the visitor's log-out form)
// around its main part; the main part alone is what the live pages fetch again.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Ladder.h"

namespace VK::Ladder::Web {

using nlohmann::json;

// Who looks: none for an anonymous visitor; the CSRF token of their session for its forms.
struct SVisitor {
    std::optional<SPrincipal> user;
    std::string csrf;
    std::string path;  // the page's own address, for the log-in link's way back
};

struct SFrame {
    SFrame(std::string title, std::string page, std::vector<std::string> scripts = {}, int liveSeconds = 0,
           std::string etag = {})
        : title(std::move(title)),
          page(std::move(page)),
          scripts(std::move(scripts)),
          liveSeconds(liveSeconds),
          etag(std::move(etag)) {}

    std::string title;
    std::string page;                  // a word for the body's data-page
    std::vector<std::string> scripts;  // static files, deferred
    int liveSeconds = 0;               // the main part is fetched again this often (0: never)
    std::string etag;                  // the main part's, for those fetches
};

// The static file's address with its content's hash (kept long by browsers).
std::string StaticUrl(const std::string& name);
std::string Frame(const SFrame& frame, const SVisitor& visitor, const std::string& main);

// The ladder, sorted by one of its columns.
struct SLadderSort {
    std::string key = "rank";  // rank, bot, owner, rating, pairs, change
    bool descending = false;
};
std::optional<SLadderSort> ParseLadderSort(const std::string& key, const std::string& order);
std::string LadderMain(const json& ladder, const std::map<std::string, SRatingStep>& steps, const SLadderSort& sort);
std::string LadderCsv(const json& ladder);

// A bot: its JSON (BotJson) and, for each version, its JSON with its history (VersionJson).
std::string BotMain(const json& bot, const std::vector<json>& versions);
// The rating of one version over its pairs, with the 95 % interval as a band (SVG).
std::string HistoryPlot(const json& history, const std::string& label);

// A match (MatchJson); `viewer` the address of its replay page in the web viewer, when it
// has a replay.
std::string MatchMain(const json& match, const std::string& viewer);
// A bot's log, line by line.
std::string LogMain(int64_t match, const std::string& side, const std::string& bot, const std::string& log);

std::string LoginMain(const std::string& csrf, const std::string& next, const std::string& message);
std::string UploadMain(const std::string& csrf, const std::vector<SBotRow>& bots, int64_t sizeLimit, int perHour);
std::string AdminMain(const std::string& csrf, const json& users, const json& workers, const json& queue,
                      const std::vector<SBotRow>& bots, double now);
std::string ErrorMain(int status, const std::string& message);

}  // namespace VK::Ladder::Web
