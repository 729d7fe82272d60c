#include "ResultWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "game/Game.h"
#include "tools/CrashFiles.h"
#include "tools/ResultPipe.h"

namespace VK {

namespace {

using Json = nlohmann::ordered_json;

const char* ExitWord(const CBot& bot) {
    if (!bot.failureReason.empty()) return "failed";
    switch (bot.stats.exit) {
    case EBotExit::alive: return "alive";
    case EBotExit::killed: return "killed";
    case EBotExit::quit: return "quit";
    case EBotExit::rejected: return "rejected";
    case EBotExit::failed: return "failed";
    }
    return "failed";
}

Json NullOr(const std::string& text) { return text.empty() ? Json() : Json(text); }

}  // namespace

Json RulesJson(const SRules& rules) {
    return {{"grenadeDamage", rules.grenadeDamage}, {"grenadeArea", rules.grenadeArea},
            {"grenadeDuration", rules.grenadeDuration}, {"bulletDamage", rules.bulletDamage},
            {"botLife", rules.botLife}, {"botGrenades", rules.botGrenades}, {"chat", rules.chat}};
}

const char* ResultWord(const CGame& game) {
    if (!game.Started()) return "none";
    if (game.CycleLimitReached()) return "tie";
    if (game.BlueCount() > 0 && game.RedCount() > 0) return "none";
    return game.BlueCount() > 0 ? "blue" : game.RedCount() > 0 ? "red" : "tie";
}

std::unique_ptr<CResultWriter> CResultWriter::Open(const std::string& path, const std::string& keyName) {
    struct stat existing {};
    const bool exists = stat(path.c_str(), &existing) == 0;
    const bool folder = exists && S_ISDIR(existing.st_mode);
    // A pipe or a device (a tournament runner's /dev/fd/N) is written as it is: there is
    // nothing to rename, and its reader sees the result only when the host closes it.
    if (exists && !folder && !S_ISREG(existing.st_mode)) {
        std::FILE* stream = std::fopen(path.c_str(), "w");
        if (!stream) {
            std::cerr << keyName << ": cannot write " << path << " (" << std::strerror(errno) << "); no result file\n";
            return nullptr;
        }
        auto writer = std::unique_ptr<CResultWriter>(new CResultWriter(stream));
        writer->path = path;
        writer->keyName = keyName;
        writer->pipe = true;
        // A bot's crash or hang may be what it carries instead (tools/ResultPipe.h).
        Tools::OfferResultPipe(fileno(stream));
        return writer;
    }
    // Written beside it under a name of its own, then renamed into place: the file is
    // either the whole result or not there.
    std::string temporary = path + ".XXXXXX";
    if (folder) errno = EISDIR;
    const int descriptor = folder ? -1 : mkstemp(temporary.data());
    std::FILE* file = descriptor >= 0 ? fdopen(descriptor, "w") : nullptr;
    if (!file) {
        std::cerr << keyName << ": cannot write " << path << " (" << std::strerror(errno) << "); no result file\n";
        if (descriptor >= 0) close(descriptor), unlink(temporary.c_str());
        return nullptr;
    }
    fchmod(descriptor, 0644);
    auto writer = std::unique_ptr<CResultWriter>(new CResultWriter(file));
    writer->path = path;
    writer->keyName = keyName;
    writer->temporary = temporary;
    // A host that crashes leaves no empty temporary behind.
    Tools::RemoveOnCrash(writer->temporary.c_str());
    return writer;
}

CResultWriter::~CResultWriter() {
    if (pipe) {
        // The plug-ins' last calls (RENDER_STOP, BOT_TOUCHED) come after MatchEnding: a crash
        // in them is what the pipe tells, so the result waits until they are over.
        if (file && !pending.empty()) Write(pending);
        Tools::WithdrawResultPipe();
    }
    if (file) std::fclose(file);
    Tools::ForgetOnCrash(temporary.c_str());
    if (!temporary.empty()) unlink(temporary.c_str());
}

void CResultWriter::MatchStarting(const CGame& game) {
    for (const auto& bot : game.Bots()) loaded.push_back(bot.get());
}

void CResultWriter::MatchStarted(const CGame& game) {
    for (const auto& bot : game.Bots()) spawns[bot.get()] = {bot->x, bot->y};
}

void CResultWriter::MatchEnding(const CGame& game) {
    if (!file) return;
    if (pipe) {
        pending = Describe(game);
        return;
    }
    Write(Describe(game));
}

void CResultWriter::Write(const std::string& text) {
    if (pipe && Tools::TakeResultPipe() < 0) return;  // it told of a crash or hang instead
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (pipe) Tools::ResultPipeWritten();
    if (!closed || !written || (!temporary.empty() && rename(temporary.c_str(), path.c_str()) != 0)) {
        std::cerr << keyName << ": the result file could not be written\n";
        return;
    }
    Tools::ForgetOnCrash(temporary.c_str());
    temporary.clear();
}

std::string CResultWriter::Describe(const CGame& game) const {
    std::vector<const CBot*> bots = loaded;
    if (!game.Started())
        for (const auto& bot : game.Bots()) bots.push_back(bot.get());
    const auto inPlay = [&](const CBot* bot) {
        return std::any_of(game.Bots().begin(), game.Bots().end(), [&](const auto& b) { return b.get() == bot; });
    };

    Json result;
    result["version"] = 1;
    result["seed"] = game.Settings().seed;
    if (game.Map())
        result["map"] = {{"id", game.Map()->id}, {"width", game.Map()->width}, {"height", game.Map()->height},
                         {"file", game.Map()->file}};
    else
        result["map"] = nullptr;
    result["rules"] = game.Rules() ? RulesJson(*game.Rules()) : Json();
    result["cycles"] = game.Cycle();
    result["result"] = ResultWord(game);
    result["cycleLimitReached"] = game.CycleLimitReached();
    result["error"] = NullOr(game.SetupError());
    result["fingerprint"] = game.Started() ? Json(fingerprint.Text()) : Json();
    // Only a stopped match says so, with what a fair judge of the stop needs.
    if (const CGame::SStop& stop = game.Stop(); stop.stopped) {
        Json calling;
        if (stop.calling)
            calling = {{"file", stop.calling->file}, {"name", stop.calling->name},
                       {"team", stop.calling->team == TEAM_BLUE ? "blue" : "red"}};
        result["stopped"] = {{"blueMs", stop.blueMs}, {"redMs", stop.redMs}, {"calling", calling}};
    }
    result["bots"] = Json::array();
    for (const CBot* bot : bots) {
        const auto spawn = spawns.find(bot);
        const bool placed = spawn != spawns.end();
        Json entry;
        entry["file"] = bot->file;
        entry["name"] = bot->name;
        entry["team"] = !placed ? Json() : Json(bot->team == TEAM_BLUE ? "blue" : "red");
        entry["spawn"] = placed ? Json::array({spawn->second.x, spawn->second.y}) : Json();
        entry["exit"] = game.Started() ? ExitWord(*bot) : "rejected";
        entry["reason"] = NullOr(bot->failureReason);
        entry["life"] = bot->life;
        entry["grenades"] = bot->grenadesLeft;
        entry["cycles"] = inPlay(bot) ? game.Cycle() : bot->stats.cycles;
        entry["bullets"] = bot->stats.bullets;
        entry["grenadesThrown"] = bot->stats.grenadesThrown;
        entry["hits"] = bot->stats.hits;
        entry["kills"] = bot->stats.kills;
        entry["ms"] = bot->stats.ms;
        entry["failures"] = bot->stats.failures;
        result["bots"].push_back(std::move(entry));
    }
    // A bot may call itself anything: bytes that are not UTF-8 become U+FFFD.
    return result.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace VK
