// A replay file read into memory, record by record, for the commands of varnok-replay.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "record/ReplayRecords.h"

namespace VK {

struct SLoadedReplay {
    std::vector<Replay::SRecord> records;  // the match record first
    bool truncated = false;  // the file ends before the recording did
    std::string error;       // set when the file is no replay or is damaged; then nothing else holds

    const Replay::SMatchInfo& Match() const { return std::get<Replay::SMatchInfo>(records.front()); }
    // Null before the bots were placed.
    const Replay::SStarted* Started() const;
    // Null when the file ends before the result.
    const Replay::SMatchEnd* End() const;
};

// What one file may make this program hold: far above any real match (2,000 cycles of 512
// bots are 1,024,000 player states), far below what would exhaust a machine. A file beyond
// one is refused with a message naming the cap.
struct SReplayLimits {
    size_t inflatedBytes = size_t{256} << 20;  // the decompressed match data
    size_t records = 3'000'000;
    size_t players = 4096;               // bots loaded, and bots placed
    size_t cycles = 1'000'000;           // cycle ends
    size_t playerStates = 8'000'000;     // player states over all cycle ends (cycles x players)
};

// Reads the file. A file without even the match record is an error ("holds no match").
SLoadedReplay LoadReplay(const std::string& path, const SReplayLimits& limits = {});

// What each player (SStarted order) is called in every tool: its name, or "name #k" when
// k-1 players before it in turn order share the name. The web viewer makes the same labels.
std::vector<std::string> PlayerLabels(const SLoadedReplay& replay);

// The name a player or bot goes by in messages: "label (file)"; a bot that never joined
// has only its file.
std::string BotLabel(const SLoadedReplay& replay, uint32_t bot);

// The lines the host closed the match with on standard output, as recorded: "Cycle limit
// reached" when it was, and "GAME OVER - ...". None without a recorded end.
std::vector<std::string> ResultLines(const SLoadedReplay& replay);

// Text from the file as it may go to a terminal: control bytes (an escape sequence in a
// bot's line could retitle or reprogram the terminal) are shown as \xNN.
std::string Printable(std::string_view text);

// "blue", "red", "tie" or "none".
const char* ResultName(Replay::EResult result);

}  // namespace VK
