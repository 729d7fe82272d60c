// The byte form of replay records (inside the file's compressed stream): a kind byte and
// the fields as LEB128 varints (signed ones zigzag-coded), strings as a length and bytes.
// Both sides keep a little state so that the common case costs little: a bot call equal to
// the same bot's previous call is one short record, and a cycle's end lists only the
// players whose state changed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ReplayRecords.h"

namespace VK::Replay {

enum class EKind : uint8_t {
    match = 1,
    started = 2,
    botCall = 3,
    repeatedCall = 4,
    render = 5,
    shot = 6,
    cycleEnd = 7,
    end = 8,
    rendererFailure = 9,
    botLog = 10,  // from format version 2
};

// Appends records to `bytes`; the caller takes the bytes away when it likes.
class CRecordEncoder {
public:
    void Match(const SMatchInfo& record);
    void Started(const SStarted& record);
    void BotCall(const SBotCall& record);
    // The caller knows the call equals the bot's previous one.
    void RepeatedCall(uint32_t bot);
    void Render(const SRenderCall& record);
    void RendererFailure(const SRendererFailure& record);
    void Shot(const SShot& record);
    // Right after the bot call (or an earlier line) of the same bot.
    void BotLog(const SBotLog& record);
    void CycleEnd(const SCycleEnd& record);
    void End(const SMatchEnd& record);

    std::string bytes;

private:
    std::vector<SBotCall> lastCalls;  // per bot
    std::vector<SPlayerState> lastStates;
};

// Reads records back from a buffer of decoded bytes, checking every count, index and
// value against what the records before it allow.
struct SDecodeCursor;

class CRecordDecoder {
public:
    enum class EStatus { record, finished, incomplete, corrupt };

    // The file's format version: what it may hold (no bot log records in version 1).
    explicit CRecordDecoder(uint32_t version = formatVersion) : version(version) {}

    // The next record from data at `position`, which moves past it. `finished` at the end
    // of data, `incomplete` when the data ends inside a record, `corrupt` (with `error`
    // set) when a record cannot be one.
    EStatus Next(std::string_view data, size_t& position, SRecord& record);

    std::string error;

private:
    // One per record kind, after its kind byte: reads it into `record` and keeps what later
    // records are checked against. A reason when the record cannot come here at all; a
    // value that cannot be is left failed in the cursor.
    const char* DecodeMatch(SDecodeCursor& in, SRecord& record);
    const char* DecodeStarted(SDecodeCursor& in, SRecord& record);
    const char* DecodeRepeatedCall(SDecodeCursor& in, SRecord& record);
    const char* DecodeBotCall(SDecodeCursor& in, SRecord& record);
    const char* DecodeBotLog(SDecodeCursor& in, SRecord& record, int64_t lineBot);
    const char* DecodeRender(SDecodeCursor& in, SRecord& record);
    const char* DecodeShot(SDecodeCursor& in, SRecord& record);
    const char* DecodeCycleEnd(SDecodeCursor& in, SRecord& record);
    const char* DecodeEnd(SDecodeCursor& in, SRecord& record);

    uint32_t version;
    bool haveMatch = false;
    // The bot of the last record when it was a bot call or a line of one: only there may a
    // bot log record come, and only for that bot.
    int64_t loggingBot = -1;
    bool haveStart = false;
    size_t botCount = 0;
    size_t cellCount = 0;
    size_t playerCount = 0;
    std::vector<SBotCall> lastCalls;
    std::vector<SPlayerState> lastStates;
};

}  // namespace VK::Replay
