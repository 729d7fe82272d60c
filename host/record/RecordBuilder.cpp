/*
 * Turns the match's observer calls into replay records for the sink and keeps enough memory to
 * make them small. A call identical to the bot's previous one, in both input and answer, goes out
 * as a repeated call. Frames are diffed against the last recorded cells only while cells may be
 * changing. Log lines a bot writes are held until its call's record is sent, so they follow it.
 * MatchStarting must come first: it builds the bot index, the per-bot last calls and the zeroed
 * frame, and it turns recording on.
 */
#include "RecordBuilder.h"

#include <algorithm>
#include <cstring>

#include "game/Game.h"

namespace VK {

using namespace Replay;

namespace {

// Most calls carry no text: then the string is left alone.
void AssignText(std::string& to, const char* text, size_t limit) {
    if (text[0] == '\0') to.clear();
    else to.assign(text, strnlen(text, limit));
}

bool SameText(const std::string& known, const char* text, size_t limit) {
    // An empty text equals only an empty string; otherwise up to limit bytes are compared,
    // stopping at the first NUL.
    if (text[0] == '\0') return known.empty();
    const size_t length = strnlen(text, limit);
    return length == known.size() && std::memcmp(known.data(), text, length) == 0;
}

}  // namespace

// Bots with a negative or unknown id get -1, and their calls are left out of the record.
int64_t CRecordBuilder::IndexOf(const CBot& bot) const {
    return bot.id >= 0 && static_cast<size_t>(bot.id) < botIndex.size() ? botIndex[size_t(bot.id)] : -1;
}

EPlayerExit PlayerExit(const CBot& bot) {
    // A failure reason takes precedence over how the bot left play.
    if (!bot.failureReason.empty()) return EPlayerExit::failed;
    switch (bot.stats.exit) {
    case EBotExit::alive: return EPlayerExit::inPlay;
    case EBotExit::killed: return EPlayerExit::killed;
    case EBotExit::quit: return EPlayerExit::quit;
    case EBotExit::rejected: return EPlayerExit::rejected;
    case EBotExit::failed: return EPlayerExit::failed;
    }
    return EPlayerExit::failed;
}

void CRecordBuilder::MatchStarting(const CGame& game) {
    SMatchInfo match;
    match.seed = game.Settings().seed;
    match.sharedTime = game.Settings().sharedTime;
    match.renderingSpeed = game.Settings().renderingSpeed;
    match.cycleLimit = game.Settings().cycleLimit;
    match.rules = *game.Rules();
    match.mapId = game.Map()->id;
    match.width = game.Map()->width;
    match.height = game.Map()->height;
    match.mapFile = game.Map()->file;
    match.cells.assign(game.Map()->cells.get(), game.Map()->cells.get() + game.Map()->CellCount());
    match.blueSpawns = game.Map()->blueSpawns;
    match.redSpawns = game.Map()->redSpawns;
    for (const auto& bot : game.Bots()) {
        // Bots with a negative id get no index entry; the rest map their id to their position in
        // the match record.
        if (bot->id >= 0 && static_cast<size_t>(bot->id) >= botIndex.size()) botIndex.resize(size_t(bot->id) + 1, -1);
        if (bot->id >= 0) botIndex[size_t(bot->id)] = static_cast<int64_t>(match.bots.size());
        match.bots.push_back({bot->id, bot->file});
    }
    // Each bot's last call starts blank except for its own index, the same start the encoder uses,
    // so both sides agree on what counts as a repeat.
    lastCalls.assign(match.bots.size(), SBotCall{});
    for (size_t i = 0; i < lastCalls.size(); ++i) lastCalls[i].bot = static_cast<uint32_t>(i);
    // An all-zero frame makes the first compared frame record every nonzero cell.
    frame.assign(static_cast<size_t>(game.Map()->CellCount()), 0);
    recording = true;
    sink->Match(match);
}

void CRecordBuilder::MatchStarted(const CGame& game) {
    SStarted started;
    for (const auto& bot : game.Bots()) {
        // Removed bots stay owned by the game, so these pointers stay usable for every cycle end.
        players.push_back(bot.get());
        started.players.push_back({static_cast<uint32_t>(IndexOf(*bot)), bot->name, bot->team, bot->x, bot->y});
    }
    sink->Started(started);
    EmitCycleEnd(game);
}

void CRecordBuilder::BotCalling(const CGame& game, const CBot& bot) {
    const int64_t index = recording ? IndexOf(bot) : -1;
    callKnown = index >= 0;
    lineCount = 0;
    if (!callKnown) return;
    const SExchange& e = game.Exchange();
    // A new turn closes the previous action's window of compared frames.
    if (e.command == BOT_TURN) EndAction();
    // Most calls repeat the bot's previous one (an idle bot, a bot walking a corridor):
    // those are compared in place and never copied.
    const SBotCall& last = lastCalls[static_cast<size_t>(index)];
    sameInput = last.command == e.command && std::memcmp(last.args.data(), e.args, sizeof e.args) == 0 &&
                SameText(last.text, e.text, EXCHANGE_TEXT_SIZE - 1);
    call.bot = static_cast<uint32_t>(index);
    // When the input is the same, call keeps stale input fields, and BotCallRecord restores them
    // from the last call.
    if (sameInput) return;
    call.command = e.command;
    std::memcpy(call.args.data(), e.args, sizeof e.args);
    AssignText(call.text, e.text, EXCHANGE_TEXT_SIZE - 1);
}

void CRecordBuilder::BotWrote(const CGame&, const CBot&, std::string_view line) {
    if (!callKnown) return;
    // Entries are reused across calls and are only added when a call writes more lines than any
    // call before it.
    if (lineCount == lines.size()) lines.emplace_back();
    Replay::SBotLog& entry = lines[lineCount++];
    entry.bot = call.bot;
    entry.text.assign(line.substr(0, maxBotLogBytes));
}

void CRecordBuilder::EmitLines() {
    for (size_t i = 0; i < lineCount; ++i) sink->BotLog(lines[i]);
    lineCount = 0;
}

void CRecordBuilder::BotCalled(const CGame& game, const CBot& bot, uint64_t charge, bool threw) {
    if (!callKnown) return;
    // The match sets the reason just before it hears of a call that failed for good.
    static const std::string none;
    // The failure reason is only read for calls that threw.
    BotCallRecord(game, charge, threw, threw ? bot.failureReason : none);
    EmitLines();
}

void CRecordBuilder::BotCallRecord(const CGame& game, uint64_t charge, bool threw, const std::string& failure) {
    const SExchange& e = game.Exchange();
    // The answer's effect on the frame window is noted before the repeat test, so a repeated move,
    // fire or grenade answer still opens it.
    SBotCall& last = lastCalls[call.bot];
    // Only these answers to a turn change cells (a failed step still turns the bot).
    if (last.command == BOT_TURN && sameInput && (e.command == ACT_MOVE || e.command == ACT_FIRE || e.command == ACT_GRENADE))
        actionUnderWay = true;
    // The answer text is compared up to the full exchange size, while the input text is compared
    // up to one byte less.
    if (sameInput && last.answerCommand == e.command && last.charge == charge && last.threw == threw && last.failure == failure &&
        std::memcmp(last.answerArgs.data(), e.args, sizeof e.args) == 0 && SameText(last.answerText, e.text, EXCHANGE_TEXT_SIZE)) {
        sink->RepeatedCall(last);
        return;
    }
    if (sameInput) {
        call.command = last.command;
        call.args = last.args;
        call.text = last.text;
    }
    call.answerCommand = e.command;
    std::memcpy(call.answerArgs.data(), e.args, sizeof e.args);
    AssignText(call.answerText, e.text, EXCHANGE_TEXT_SIZE);
    call.charge = charge;
    call.threw = threw;
    call.failure = failure;
    if (call.command == BOT_TURN && (e.command == ACT_MOVE || e.command == ACT_FIRE || e.command == ACT_GRENADE))
        actionUnderWay = true;
    // Keeps lastCalls in step with the encoder's, which compares against the same previous call.
    last = call;
    sink->BotCall(call);
}

void CRecordBuilder::RendererCalling(const CGame& game) {
    if (!recording) return;
    const SExchange& e = game.Exchange();
    render.command = e.command;
    render.withCells = e.cells != nullptr;
    render.text.clear();
    render.changes.clear();
    if (e.command == RENDER_TEXT) render.text.assign(e.text, strnlen(e.text, EXCHANGE_TEXT_SIZE - 1));
    // Frames outside the window are recorded without changes, and a frame whose size differs from
    // the map's is never diffed.
    const bool compare = actionUnderWay || compareNextFrame;
    if (e.command == RENDER_FRAME && compare && e.cells &&
        int64_t{e.width} * e.height == static_cast<int64_t>(frame.size())) {
        compareNextFrame = false;
        const auto* cells = reinterpret_cast<const uint32_t*>(e.cells);
        // Most frames differ from the last in a few cells: compare blocks, then cells.
        constexpr size_t block = 64;
        // Blocks of 64 cells are compared whole first: with one changed cell at index 70 out of
        // 100, the first block is skipped and the second yields one change. Indices come out
        // ascending, as the encoder's delta coding needs.
        for (size_t start = 0; start < frame.size(); start += block) {
            const size_t count = std::min(block, frame.size() - start);
            if (std::memcmp(cells + start, frame.data() + start, count * sizeof(uint32_t)) == 0) continue;
            for (size_t i = start; i < start + count; ++i) {
                if (cells[i] == frame[i]) continue;
                render.changes.push_back({static_cast<uint32_t>(i), cells[i]});
                frame[i] = cells[i];
            }
        }
    }
    sink->Render(render);
}

void CRecordBuilder::RendererFailed(const CGame&) {
    if (recording) sink->RendererFailure({});
}

void CRecordBuilder::ShotShown(const CGame&, int32_t x, int32_t y) {
    // Set even before recording starts, since a shot means cells change.
    actionUnderWay = true;
    if (recording) sink->Shot({x, y});
}

void CRecordBuilder::CycleEnded(const CGame& game, bool over) {
    if (!recording) return;
    EndAction();
    // Lying grenades change cells when they explode, at the start of the next cycle.
    actionUnderWay = !game.Grenades().empty();
    EmitCycleEnd(game);
    if (!over) return;
    SMatchEnd end;
    end.cycleLimitReached = game.CycleLimitReached();
    const bool bothInPlay = game.BlueCount() > 0 && game.RedCount() > 0;
    // A match where both teams still have bots, or neither does, is a tie; otherwise the side that
    // still has bots wins.
    end.result = bothInPlay || (game.BlueCount() == 0 && game.RedCount() == 0) ? EResult::tie
                 : game.BlueCount() > 0                                          ? EResult::blue
                                                                                 : EResult::red;
    sink->End(end);
}

void CRecordBuilder::EmitCycleEnd(const CGame& game) {
    cycleEnd.cycle = game.Cycle();
    cycleEnd.players.resize(players.size());
    for (size_t i = 0; i < players.size(); ++i) {
        const CBot& bot = *players[i];
        cycleEnd.players[i] = {bot.x, bot.y, bot.facingX, bot.facingY, bot.life, bot.grenadesLeft, PlayerExit(bot)};
    }
    cycleEnd.grenades.clear();
    for (const SGrenade& grenade : game.Grenades()) cycleEnd.grenades.push_back({grenade.x, grenade.y});
    sink->CycleEnd(cycleEnd);
}

}  // namespace VK
