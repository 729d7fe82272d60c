// VK::IBotLink: how the match calls one bot and hears how the call went. The match fills
// the record's command, arguments and text; the link gives the bot its view of the cells,
// makes the call where the bot lives, and hands back the answer in the same record.
// Implementations: CHostBotLink (a function in this process, under the crash guard) and
// the sandbox's link to a process of its own; a new kind of bot is a new link.
// Is not: what a call means for the match (charging, failures, retiring): that is CGame's.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "Exchange.h"
#include "Map.h"
#include "tools/BotCallOutcome.h"

namespace VK {

// What one call's output may keep; the rest is cut, and OutputCutLine takes its place.
inline constexpr size_t maxCallOutput = size_t{1} << 20;
inline std::string OutputCutLine() {
    return "[output cut: the call wrote more than " + std::to_string(maxCallOutput) + " bytes]";
}

// One call as the match asks for it.
struct SBotLinkCall {
    SExchange& record;          // command, arguments and text set; holds the answer after
    int32_t* hostCells = nullptr;  // the match's own cell buffer; null before the start
    const SMap* map = nullptr;  // the live map, for a call that carries it
    bool withMap = false;       // false for BOT_RULES: header and cells are left as they are
    bool swapColours = false;   // the bot sees CELL_BLUE and CELL_RED exchanged
    uint32_t (*clock)() = nullptr;  // the call is timed with it; null: not timed
};

struct SBotLinkAnswer {
    EBotCallOutcome outcome = EBotCallOutcome::returned;  // `failed`: FailureReason says why
    uint32_t ms = 0;            // milliseconds the call took by `clock` (0 when untimed)
    bool wrote = false;         // the bot wrote output: TakeOutput has some
};

class IBotLink {
public:
    virtual ~IBotLink() = default;
    // Called by CGame for every call of the bot.
    virtual SBotLinkAnswer Call(const SBotLinkCall& call) = 0;
    // Called by CGame after the bot joined, so that reports use its name.
    virtual void Joined(const std::string& /*name*/, const std::string& /*file*/) {}
    // Called by CGame after a call that wrote: moves what the bot wrote into `text`; true
    // when it wrote more than was kept (the rest is dropped).
    virtual bool TakeOutput(std::string& text) {
        text.clear();
        return false;
    }
    // True once a call failed: the bot gets no further call.
    virtual bool Gone() const { return false; }
    // Why it failed ("SIGSEGV", "time limit"...); empty while it works.
    virtual std::string FailureReason() const { return {}; }
};

// The live map's header and cells copied to `cells`, colours exchanged when asked: what
// every bot sees of the map. Inline: it is on the path of every bot call.
inline void CopyMapForBot(const SMap& map, int32_t* cells, bool swapColours) {
    const int64_t count = map.CellCount();
    std::memcpy(cells, map.cells.get(), static_cast<size_t>(count) * sizeof(uint32_t));
    if (!swapColours) return;
    // Exactly one of the two flags set: exchange them; both or neither: leave the cell.
    for (int64_t i = 0; i < count; ++i)
        cells[i] ^= (((cells[i] >> 9) ^ (cells[i] >> 10)) & 1) * (CELL_BLUE | CELL_RED);
}

// The record's header from the map, or zeros without one.
inline void SetMapHeader(SExchange& record, const SMap* map) {
    record.mapId = map ? map->id : 0;
    record.width = map ? map->width : 0;
    record.height = map ? map->height : 0;
}

// A call made in this process: the record points at the host's cells, filled with the map
// as the bot sees it (no map before the start: header 0).
inline void ShowMapInHost(const SBotLinkCall& call) {
    call.record.cells = call.hostCells;
    const SMap* map = call.hostCells ? call.map : nullptr;
    SetMapHeader(call.record, map);
    if (map) CopyMapForBot(*map, call.hostCells, call.swapColours);
}

}  // namespace VK
