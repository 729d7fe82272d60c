// The records of a replay file, as the writer builds them and the reader gives them back.
// One match is: SMatchInfo, bot and renderer calls of the start, SStarted, SCycleEnd for
// cycle 0, then per cycle its calls, shots and SCycleEnd, SMatchEnd after the last cycle,
// and the calls of the match's end. A bot call may be followed by the lines the bot wrote
// during it (SBotLog, with BotLogs). Byte layout: docs/replay-format.md.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "game/Map.h"
#include "game/Rules.h"

namespace VK::Replay {

// The file header: these 8 bytes, the format version (4 bytes, little-endian), 4 bytes 0,
// and the length of the compressed stream that follows (8 bytes, little-endian), updated
// at every flush.
inline constexpr char magic[8] = {'V', 'A', 'R', 'N', 'O', 'K', 'R', 'P'};
// Version 2 added the bot log record, version 3 the reason of a call that failed for good;
// readers take all three.
inline constexpr uint32_t formatVersion = 3;
inline constexpr uint32_t oldestFormatVersion = 1;
inline constexpr size_t headerSize = 24;
inline constexpr size_t streamLengthOffset = 16;

struct SReplayBot {
    int32_t id = 0;
    std::string file;
    bool operator==(const SReplayBot&) const = default;
};

// Settings, rules, the map before any bot is placed (spawns apart) and every loaded bot
// (shuffled order).
struct SMatchInfo {
    uint32_t seed = 0;
    bool sharedTime = false;
    int32_t renderingSpeed = 0;
    int64_t cycleLimit = 0;
    SRules rules;
    int32_t mapId = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::string mapFile;
    std::vector<uint32_t> cells;
    std::vector<SPoint> blueSpawns;  // in map-file order
    std::vector<SPoint> redSpawns;
    std::vector<SReplayBot> bots;
};

// A bot in the match: joined and placed. `bot` indexes SMatchInfo::bots.
struct SPlayer {
    uint32_t bot = 0;
    std::string name;
    int32_t team = 0;
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const SPlayer&) const = default;
};

// The players in turn order; they are what SCycleEnd::players and SPlayer indices refer to.
struct SStarted {
    std::vector<SPlayer> players;
};

// One call of a bot's update: what it was sent and what it left in the record.
struct SBotCall {
    uint32_t bot = 0;  // index into SMatchInfo::bots
    int32_t command = 0;
    std::array<int32_t, 7> args{};
    std::string text;
    int32_t answerCommand = 0;
    std::array<int32_t, 7> answerArgs{};
    std::string answerText;  // up to 1024 bytes: a bot may leave the text unterminated
    uint64_t charge = 0;     // milliseconds charged; 0 without shared time
    bool threw = false;      // the call threw, or failed for good
    // Why the call failed for good (the bot's process died, overran a limit): the bot gets
    // no further call. Empty for a call that returned or just threw.
    std::string failure;
    bool operator==(const SBotCall&) const = default;
};
inline constexpr size_t maxFailureBytes = 256;

struct SCellChange {
    uint32_t index = 0;
    uint32_t value = 0;
    bool operator==(const SCellChange&) const = default;
};

// One renderer call. A frame carries the cells that differ from the previous frame (all
// non-zero cells for the first); its header is the map's. Other calls carry header 0.
struct SRenderCall {
    int32_t command = 0;
    bool withCells = false;  // the record's cells pointer was set
    std::string text;
    std::vector<SCellChange> changes;
    bool operator==(const SRenderCall&) const = default;
};

// The renderer call before it threw.
struct SRendererFailure {
    bool operator==(const SRendererFailure&) const = default;
};

// A bullet or blast ray passing a cell.
struct SShot {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const SShot&) const = default;
};

// One line a bot wrote to standard output or error during its last call, without the line
// feed, at most maxBotLogBytes (longer lines are cut). `bot` indexes SMatchInfo::bots.
struct SBotLog {
    uint32_t bot = 0;
    std::string text;
    bool operator==(const SBotLog&) const = default;
};
inline constexpr size_t maxBotLogBytes = 4096;

enum class EPlayerExit : uint8_t { inPlay = 0, killed = 1, quit = 2, rejected = 3, failed = 4 };

struct SPlayerState {
    int32_t x = 0;
    int32_t y = 0;
    int32_t facingX = 0;
    int32_t facingY = 0;
    int32_t life = 0;
    int32_t grenades = 0;
    EPlayerExit exit = EPlayerExit::inPlay;
    bool operator==(const SPlayerState&) const = default;
};

// The state at the end of a cycle (cycle 0: after the bots are placed).
struct SCycleEnd {
    int64_t cycle = 0;
    std::vector<SPlayerState> players;  // as SStarted::players
    std::vector<SPoint> grenades;       // lying on the map, in landing order
    bool operator==(const SCycleEnd&) const = default;
};

enum class EResult : uint8_t { none = 0, blue = 1, red = 2, tie = 3 };

struct SMatchEnd {
    EResult result = EResult::none;
    bool cycleLimitReached = false;
    bool operator==(const SMatchEnd&) const = default;
};

using SRecord =
    std::variant<SMatchInfo, SStarted, SBotCall, SRenderCall, SShot, SCycleEnd, SMatchEnd, SRendererFailure, SBotLog>;

// What the writer hands its records to.
class IRecordSink {
public:
    virtual ~IRecordSink() = default;
    virtual void Match(const SMatchInfo& record) = 0;
    virtual void Started(const SStarted& record) = 0;
    virtual void BotCall(const SBotCall& record) = 0;
    // A bot call equal in every field to the same bot's previous one.
    virtual void RepeatedCall(const SBotCall& record) { BotCall(record); }
    virtual void Render(const SRenderCall& record) = 0;
    virtual void RendererFailure(const SRendererFailure& record) = 0;
    virtual void Shot(const SShot& record) = 0;
    // A line the bot of the bot call just handed over wrote during that call.
    virtual void BotLog(const SBotLog&) {}
    // The end of every cycle: a writer flushes here.
    virtual void CycleEnd(const SCycleEnd& record) = 0;
    virtual void End(const SMatchEnd& record) = 0;
};

}  // namespace VK::Replay
