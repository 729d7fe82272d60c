#include "ExportJson.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

#include "Exchange.h"
#include "record/ResultWriter.h"

namespace VK {

using namespace Replay;
using Json = nlohmann::ordered_json;

namespace {

std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

const char* ActionName(int32_t command) {
    switch (command) {
    case ACT_MOVE: return "move";
    case ACT_FIRE: return "fire";
    case ACT_TEAM_TALK: return "teamTalk";
    case ACT_TALK: return "talk";
    case ACT_GRENADE: return "grenade";
    case ACT_WAIT: return "wait";
    case ACT_QUIT: return "quit";
    default: return "other";
    }
}

Json ExitJson(EPlayerExit exit) {
    switch (exit) {
    case EPlayerExit::inPlay: return nullptr;
    case EPlayerExit::killed: return "killed";
    case EPlayerExit::quit: return "quit";
    case EPlayerExit::rejected: return "rejected";
    case EPlayerExit::failed: return "failed";
    }
    return nullptr;
}

Json Point(int32_t x, int32_t y) { return Json::array({x, y}); }

// Text as the host reads it from the record: up to the first NUL, at most 1023 bytes.
std::string HostText(const std::string& text) { return text.substr(0, strnlen(text.c_str(), EXCHANGE_TEXT_SIZE - 1)); }

// What one cycle gathers between two cycle ends.
struct SCycleLog {
    std::vector<Json> actions;  // per player, null without a turn
    Json shots = Json::array();
    Json blasts = Json::array();
    Json log = Json::array();
    bool turnsBegan = false;

    void Reset(size_t players) {
        actions.assign(players, nullptr);
        shots = Json::array();
        blasts = Json::array();
        log = Json::array();
        turnsBegan = false;
    }
};

}  // namespace

void WriteExportJson(const SLoadedReplay& replay, std::ostream& out) {
    const SMatchInfo& match = replay.Match();
    const SStarted* started = replay.Started();
    const SMatchEnd* end = replay.End();

    Json head;
    head["format"] = "varnok-replay-export";
    head["version"] = 1;
    head["seed"] = match.seed;
    head["settings"] = {{"sharedTime", match.sharedTime}, {"renderingSpeed", match.renderingSpeed},
                        {"cycleLimit", match.cycleLimit}};
    head["rules"] = RulesJson(match.rules);
    Json rows = Json::array();
    for (int32_t y = 0; y < match.height; ++y) {
        std::string row(static_cast<size_t>(match.width), '.');
        for (int32_t x = 0; x < match.width; ++x)
            if (match.cells[size_t(y) * size_t(match.width) + size_t(x)] & CELL_WALL) row[size_t(x)] = '#';
        rows.push_back(std::move(row));
    }
    head["map"] = {{"id", match.mapId}, {"width", match.width}, {"height", match.height}, {"file", match.mapFile},
                   {"rows", std::move(rows)}};
    head["bots"] = Json::array();
    std::vector<int64_t> playerOf(match.bots.size(), -1);  // bot index -> player index
    for (size_t i = 0; started && i < started->players.size(); ++i) {
        const SPlayer& p = started->players[i];
        playerOf[p.bot] = static_cast<int64_t>(i);
        head["bots"].push_back({{"id", match.bots[p.bot].id}, {"file", match.bots[p.bot].file}, {"name", p.name},
                                {"team", p.team == TEAM_BLUE ? "blue" : "red"}, {"spawn", Point(p.x, p.y)}});
    }
    std::string text = Dump(head);
    text.pop_back();  // the closing brace: the cycles follow
    out << text << ",\"cycles\":[";

    SCycleLog cycle;
    cycle.Reset(started ? started->players.size() : 0);
    std::set<std::pair<int32_t, int32_t>> dead;
    std::vector<EPlayerExit> exits(cycle.actions.size(), EPlayerExit::inPlay);
    std::vector<std::string> failures(cycle.actions.size());  // why a player's call failed for good
    // Each cycle's entry is written when the next one is made (or at the end): the lines the
    // bots write during the calls of the match's end belong to the last cycle.
    Json last;
    bool first = true;
    bool ended = false;
    const auto put = [&] {
        if (last.is_null()) return;
        out << (first ? "\n" : ",\n") << Dump(last);
        first = false;
    };
    for (const SRecord& record : replay.records) {
        if (const auto* line = std::get_if<SBotLog>(&record)) {
            const Json bot = line->bot < playerOf.size() && playerOf[line->bot] >= 0 ? Json(playerOf[line->bot]) : Json();
            Json entry = {{"kind", "botLog"}, {"bot", bot}, {"file", match.bots[line->bot].file}, {"text", line->text}};
            if (ended && !last.is_null()) last["log"].push_back(std::move(entry));
            else cycle.log.push_back(std::move(entry));
        } else if (std::holds_alternative<SMatchEnd>(record)) {
            ended = true;
        } else if (const auto* call = std::get_if<SBotCall>(&record)) {
            if (call->bot >= playerOf.size() || playerOf[call->bot] < 0) continue;
            const auto player = static_cast<size_t>(playerOf[call->bot]);
            if (!call->failure.empty()) failures[player] = call->failure;
            if (call->command != BOT_TURN) continue;
            cycle.turnsBegan = true;
            if (!call->failure.empty()) {
                // No answer: the bot is out, and why.
                cycle.actions[player] = {{"name", "failed"},
                                         {"args", Json(std::array<int32_t, 7>{})},
                                         {"text", ""},
                                         {"reason", call->failure}};
                continue;
            }
            if (call->threw) {
                // The host carries out the command the bot left, with its arguments cleared.
                cycle.actions[player] = {{"name", ActionName(call->answerCommand)},
                                         {"args", Json(std::array<int32_t, 7>{})},
                                         {"text", ""},
                                         {"threw", true}};
                continue;
            }
            const std::string said = HostText(call->answerText);
            cycle.actions[player] = {{"name", ActionName(call->answerCommand)},
                                     {"args", Json(call->answerArgs)}, {"text", said}};
            const bool talk = call->answerCommand == ACT_TALK || call->answerCommand == ACT_TEAM_TALK;
            if (talk && match.rules.chat != 0)
                cycle.log.push_back({{"kind", call->answerCommand == ACT_TALK ? "talk" : "teamTalk"}, {"bot", player},
                                     {"text", said}});
        } else if (const auto* render = std::get_if<SRenderCall>(&record)) {
            if (render->command == RENDER_TEXT)
                cycle.log.push_back({{"kind", "message"}, {"bot", nullptr}, {"text", render->text}});
        } else if (const auto* shot = std::get_if<SShot>(&record)) {
            // Blast rays come before the turns of their cycle, bullets during them.
            (cycle.turnsBegan ? cycle.shots : cycle.blasts).push_back(Point(shot->x, shot->y));
        } else if (const auto* state = std::get_if<SCycleEnd>(&record)) {
            Json entry;
            entry["cycle"] = state->cycle;
            entry["bots"] = Json::array();
            for (size_t i = 0; i < state->players.size(); ++i) {
                const SPlayerState& p = state->players[i];
                if (p.exit == EPlayerExit::killed && exits[i] != EPlayerExit::killed) dead.insert({p.x, p.y});
                exits[i] = p.exit;
                Json bot = {{"x", p.x},
                            {"y", p.y},
                            {"fx", p.facingX},
                            {"fy", p.facingY},
                            {"life", p.life},
                            {"grenades", p.grenades},
                            {"alive", p.exit == EPlayerExit::inPlay},
                            {"exit", ExitJson(p.exit)},
                            {"action", cycle.actions[i]}};
                if (p.exit == EPlayerExit::failed && !failures[i].empty()) bot["reason"] = failures[i];
                entry["bots"].push_back(std::move(bot));
            }
            entry["grenades"] = Json::array();
            for (const SPoint& g : state->grenades) entry["grenades"].push_back(Point(g.x, g.y));
            entry["shots"] = std::move(cycle.shots);
            entry["blasts"] = std::move(cycle.blasts);
            entry["dead"] = Json::array();
            for (const auto& [x, y] : dead) entry["dead"].push_back(Point(x, y));
            entry["log"] = std::move(cycle.log);
            put();
            last = std::move(entry);
            cycle.Reset(exits.size());
        }
    }
    put();

    Json tail;
    tail["result"] = end ? Json(ResultName(end->result)) : Json();
    tail["resultLines"] = ResultLines(replay);
    tail["truncated"] = end == nullptr || replay.truncated;
    text = Dump(tail);
    out << "\n]," << text.substr(1) << "\n";
}

bool ExportJson(const std::string& replayPath, std::ostream& out, std::string& error) {
    const SLoadedReplay replay = LoadReplay(replayPath);
    if (!replay.error.empty()) {
        error = replay.error;
        return false;
    }
    WriteExportJson(replay, out);
    return true;
}

}  // namespace VK
