#include "Verify.h"

#include <cstring>
#include <iostream>
#include <iterator>
#include <sstream>

#include "Exchange.h"
#include "game/Game.h"
#include "game/Random.h"
#include "record/RecordBuilder.h"
#include "setup/SetupDiagnostics.h"

namespace VK {

using namespace Replay;

namespace {

// The call being replayed, set before each bot call; null past the file's end or its first
// difference. The host is single-threaded, and so is this.
const SBotCall* answer = nullptr;

// A recorded bot: each call ends as the file says it did (returned, threw, or failed for
// good with its reason) and costs what the file charged, so that the match decides the rest
// as it did live. The clock is the file's: a timed call took its charge less the one
// millisecond every call costs.
class CRecordedBotLink final : public IBotLink {
public:
    SBotLinkAnswer Call(const SBotLinkCall& call) override {
        if (call.withMap) ShowMapInHost(call);
        SExchange& record = call.record;
        if (!answer) {
            record.command = ACT_WAIT;
            return {};
        }
        if (!answer->failure.empty()) {
            failure = answer->failure;
            return {EBotCallOutcome::failed, Ms(call), false};
        }
        record.command = answer->answerCommand;
        std::memcpy(record.args, answer->answerArgs.data(), sizeof record.args);
        std::memcpy(record.text, answer->answerText.data(), answer->answerText.size());
        if (answer->answerText.size() < EXCHANGE_TEXT_SIZE) record.text[answer->answerText.size()] = '\0';
        if (answer->threw) return {EBotCallOutcome::threw, 0, false};
        return {EBotCallOutcome::returned, Ms(call), false};
    }
    bool Gone() const override { return !failure.empty(); }
    std::string FailureReason() const override { return failure; }

private:
    static uint32_t Ms(const SBotLinkCall& call) {
        return call.clock && answer->charge > 0 ? static_cast<uint32_t>(answer->charge - 1) : 0;
    }
    std::string failure;
};

uint32_t NoClock() { return 0; }

// The re-simulation's renderer fails where the recorded one did.
bool rendererFails = false;
int RecordedRenderer(SExchange*) {
    if (rendererFails) throw 0;
    return 0;
}

const char* KindName(const SRecord& record) {
    static const char* const names[] = {"the match record", "the start record", "a bot call", "a renderer call",
                                        "a shot", "a cycle's end", "the result", "a renderer failure",
                                        "a bot's log line"};
    static_assert(std::size(names) == std::variant_size_v<SRecord>);
    return names[record.index()];
}

// Walks the file's records as the re-simulation makes its own, and keeps the first
// difference. Also hands the stub bots their answers.
class CComparison : public IRecordSink {
public:
    explicit CComparison(const SLoadedReplay& replay) : replay(replay) {}

    bool Diverged() const { return !difference.empty(); }
    bool Exhausted() {
        SkipLogLines();
        return next >= replay.records.size();
    }
    const std::string& Difference() const { return difference; }
    int64_t Cycle() const { return cycle; }

    // Before a bot call: the file's next record should be this call.
    void PrepareAnswer() {
        answer = nullptr;
        if (Diverged() || Exhausted()) return;
        answer = std::get_if<SBotCall>(&replay.records[next]);
    }

    void Match(const SMatchInfo&) override { ++next; }  // the re-simulation was built from it
    void Started(const SStarted& made) override {
        const SStarted* file = Expect<SStarted>(made);
        if (!file) return;
        for (size_t i = 0; i < made.players.size() && i < file->players.size() && !Diverged(); ++i) {
            const SPlayer &a = file->players[i], &b = made.players[i];
            Field(a.name == b.name, "player " + std::to_string(i) + " name", b.bot);
            Field(a.team == b.team, "player " + std::to_string(i) + " team", b.bot);
            Field(a.x == b.x && a.y == b.y, "player " + std::to_string(i) + " spawn", b.bot);
        }
        Field(made.players.size() == file->players.size(), "number of players", -1);
    }
    void BotCall(const SBotCall& made) override {
        const SBotCall* file = Expect<SBotCall>(made);
        if (!file) return;
        turnBot = made.command == BOT_TURN ? int64_t{made.bot} : turnBot;
        Field(file->bot == made.bot, "bot called", made.bot);
        Field(file->command == made.command, "command sent", made.bot, file->command, made.command);
        for (size_t i = 0; i < made.args.size(); ++i)
            Field(file->args[i] == made.args[i], "args[" + std::to_string(i) + "] sent", made.bot, file->args[i], made.args[i]);
        Field(file->text == made.text, "text sent", made.bot);
        Field(file->charge == made.charge, "milliseconds charged", made.bot);
    }
    void Render(const SRenderCall& made) override {
        const SRenderCall* file = Expect<SRenderCall>(made);
        rendererFails = file && !Exhausted() && std::holds_alternative<SRendererFailure>(replay.records[next]);
        if (!file) return;
        Field(file->command == made.command, "renderer command", turnBot, file->command, made.command);
        Field(file->text == made.text, "renderer text", turnBot);
        Field(file->withCells == made.withCells, "renderer cells pointer", turnBot);
        if (!Diverged() && file->changes != made.changes) {
            std::ostringstream detail;
            detail << "frame cells";
            for (size_t i = 0; i < std::max(file->changes.size(), made.changes.size()); ++i) {
                if (i < file->changes.size() && i < made.changes.size() && file->changes[i] == made.changes[i]) continue;
                const SCellChange& c = i < file->changes.size() ? file->changes[i] : made.changes[i];
                const int32_t width = replay.Match().width;
                detail << " (first at cell " << c.index % uint32_t(width) << "," << c.index / uint32_t(width) << ")";
                break;
            }
            Field(false, detail.str(), turnBot);
        }
    }
    void RendererFailure(const SRendererFailure& made) override { Expect<SRendererFailure>(made); }
    void Shot(const SShot& made) override {
        const SShot* file = Expect<SShot>(made);
        if (!file) return;
        Field(file->x == made.x && file->y == made.y, "shot cell", turnBot);
    }
    void CycleEnd(const SCycleEnd& made) override {
        const SCycleEnd* file = Expect<SCycleEnd>(made);
        if (!file) return;
        Field(file->cycle == made.cycle, "cycle number", -1, file->cycle, made.cycle);
        const SStarted* started = replay.Started();
        for (size_t i = 0; i < made.players.size() && i < file->players.size() && !Diverged(); ++i) {
            const SPlayerState &a = file->players[i], &b = made.players[i];
            const int64_t bot = started && i < started->players.size() ? int64_t{started->players[i].bot} : -1;
            Field(a.x == b.x, "x", bot, a.x, b.x);
            Field(a.y == b.y, "y", bot, a.y, b.y);
            Field(a.facingX == b.facingX && a.facingY == b.facingY, "facing", bot);
            Field(a.life == b.life, "life", bot, a.life, b.life);
            Field(a.grenades == b.grenades, "grenades", bot, a.grenades, b.grenades);
            Field(a.exit == b.exit, "exit", bot, int64_t(a.exit), int64_t(b.exit));
        }
        Field(file->grenades == made.grenades, "grenades lying", -1);
        if (!Diverged()) cycle = made.cycle + 1;
        turnBot = -1;
    }
    void End(const SMatchEnd& made) override {
        const SMatchEnd* file = Expect<SMatchEnd>(made);
        if (!file) return;
        Field(file->result == made.result, "result", -1, int64_t(file->result), int64_t(made.result));
        Field(file->cycleLimitReached == made.cycleLimitReached, "cycle limit reached", -1);
    }

private:
    // What the bots wrote is not part of the match: re-simulated bots write nothing.
    void SkipLogLines() {
        while (next < replay.records.size() && std::holds_alternative<SBotLog>(replay.records[next])) ++next;
    }

    // The file's next record when it is of the kind the re-simulation made; else the
    // difference is noted.
    template <class Record>
    const Record* Expect(const SRecord& made) {
        if (Diverged() || Exhausted()) return nullptr;
        const SRecord& file = replay.records[next++];
        if (const auto* same = std::get_if<Record>(&file)) return same;
        Note(std::string("the file has ") + KindName(file) + " where the re-simulation makes " + KindName(made), turnBot);
        return nullptr;
    }
    void Field(bool same, const std::string& field, int64_t bot, int64_t inFile = 0, int64_t made = 0) {
        if (same || Diverged()) return;
        std::string text = "field " + field;
        if (inFile != made) text += ": file " + std::to_string(inFile) + ", re-simulation " + std::to_string(made);
        Note(text, bot);
    }
    void Note(const std::string& what, int64_t bot) {
        difference = "cycle " + std::to_string(cycle) +
                     (bot >= 0 ? ", bot " + BotLabel(replay, static_cast<uint32_t>(bot)) : std::string()) + ": " + what;
    }

    const SLoadedReplay& replay;
    size_t next = 0;
    int64_t cycle = 0;
    int64_t turnBot = -1;  // whose turn it is, to name the bot behind a frame or shot
    std::string difference;
};

// The builder owns its sink; the comparison must outlive the match object.
class CForwardingSink : public IRecordSink {
public:
    explicit CForwardingSink(IRecordSink& to) : to(to) {}
    void Match(const SMatchInfo& r) override { to.Match(r); }
    void Started(const SStarted& r) override { to.Started(r); }
    void BotCall(const SBotCall& r) override { to.BotCall(r); }
    void Render(const SRenderCall& r) override { to.Render(r); }
    void RendererFailure(const SRendererFailure& r) override { to.RendererFailure(r); }
    void Shot(const SShot& r) override { to.Shot(r); }
    void CycleEnd(const SCycleEnd& r) override { to.CycleEnd(r); }
    void End(const SMatchEnd& r) override { to.End(r); }

private:
    IRecordSink& to;
};

// Hands each bot call its recorded answer before the call.
class CAnswerFeeder : public IMatchObserver {
public:
    explicit CAnswerFeeder(CComparison& comparison) : comparison(comparison) {}
    void BotCalling(const CGame&, const CBot&) override { comparison.PrepareAnswer(); }

private:
    CComparison& comparison;
};

// The recorded match's settings, rules, map and bots, as the setup hands them to a match.
SGameSetup Rebuild(const SMatchInfo& match) {
    SGameSetup setup;
    auto map = std::make_unique<SMap>();
    map->id = match.mapId;
    map->width = match.width;
    map->height = match.height;
    map->file = match.mapFile;
    map->cells = std::make_unique<uint32_t[]>(match.cells.size());
    std::copy(match.cells.begin(), match.cells.end(), map->cells.get());
    map->blueSpawns = match.blueSpawns;
    map->redSpawns = match.redSpawns;
    setup.map = std::move(map);
    setup.rules = std::make_unique<SRules>(match.rules);
    setup.renderer = std::make_unique<CRenderer>(&RecordedRenderer);
    for (const SReplayBot& recorded : match.bots) {
        auto bot = std::make_unique<CBot>(std::make_unique<CRecordedBotLink>());
        bot->file = recorded.file;
        setup.bots.push_back(std::move(bot));
    }
    setup.settings.sharedTime = match.sharedTime;
    setup.settings.renderingSpeed = match.renderingSpeed;
    setup.settings.cycleLimit = match.cycleLimit;
    setup.settings.seed = match.seed;
    setup.settings.seedGiven = true;
    setup.tickCount = &NoClock;  // calls are charged from the file
    return setup;
}

}  // namespace

SVerdict VerifyReplay(const SLoadedReplay& replay, std::ostream& hostLines) {
    const SMatchInfo& match = replay.Match();
    CComparison comparison(replay);
    {
        SGameSetup setup = Rebuild(match);
        // A bot of BlueBots/RedBots plays the team it was placed on whatever it answered.
        if (const SStarted* started = replay.Started())
            for (const SPlayer& player : started->players)
                if (player.bot < setup.bots.size()) setup.bots[player.bot]->forcedTeam = player.team;
        setup.reports = &hostLines;
        setup.observers.push_back(std::make_unique<CAnswerFeeder>(comparison));
        setup.observers.push_back(std::make_unique<CRecordBuilder>(std::make_unique<CForwardingSink>(comparison)));
        setup.observers.push_back(std::make_unique<CJoinReports>());  // as the setup attaches it
        auto game = std::make_unique<CGame>(std::move(setup));
        // As the setup does: the seed, then the shuffle's draws (the recorded order is the
        // shuffled one), then the start.
        SeedRandom(match.seed);
        for (size_t i = 0; i < match.bots.size(); ++i) NextRandom();
        game->Start();
        while (!comparison.Diverged() && !comparison.Exhausted() && game->Update()) {
        }
    }  // the calls of the match's end are compared as the match object goes
    answer = nullptr;

    SVerdict verdict;
    verdict.cyclesChecked = comparison.Cycle();
    if (comparison.Diverged()) {
        verdict.difference = comparison.Difference();
    } else if (!comparison.Exhausted()) {
        verdict.difference = "cycle " + std::to_string(comparison.Cycle()) +
                             ": the file goes on after the re-simulated match has ended";
    } else {
        verdict.identical = true;
    }
    return verdict;
}

}  // namespace VK
