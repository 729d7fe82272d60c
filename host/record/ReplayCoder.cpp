/*
 * Encodes replay records into a byte string and reads them back one at a time. Each record is a
 * kind byte followed by fields written as base-128 varints; signed values are zigzagged first, and
 * texts are written as a length followed by raw bytes. Encoder and decoder each keep every bot's
 * last call and every player's last state. A call identical to the previous one therefore shrinks
 * to a repeated-call record, and a cycle end lists only the players whose state changed; the
 * decoder rebuilds full records from the same memory. Decoding goes through a soft-failing cursor,
 * and Next moves the position only past a complete, valid record.
 */
#include "ReplayCoder.h"

#include <algorithm>
#include <limits>

namespace VK::Replay {

namespace {

// maxTextBytes caps names, texts and bot answers; maxPathBytes caps map and bot file paths.
constexpr size_t maxTextBytes = 1024;
constexpr size_t maxPathBytes = 65536;

// Low seven bits come first, with the high bit set on every byte but the last: 300 becomes 0xAC
// 0x02, and a 64-bit value takes at most ten bytes.
void PutUnsigned(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

void PutSigned(std::string& out, int64_t value) {
    // Zigzag mapping turns 0, -1, 1, -2 into 0, 1, 2, 3, so small values of either sign take one
    // byte.
    PutUnsigned(out, (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
}

void PutText(std::string& out, const std::string& text) {
    // The length is a byte count, so texts need no terminator and may hold any bytes.
    PutUnsigned(out, text.size());
    out += text;
}

// The kind is one raw byte, not a varint, and Next reads it directly.
void PutKind(std::string& out, EKind kind) { out.push_back(static_cast<char>(kind)); }

void PutState(std::string& out, const SPlayerState& state) {
    // The field order must match SDecodeCursor::State.
    for (const int32_t value : {state.x, state.y, state.facingX, state.facingY, state.life, state.grenades})
        PutSigned(out, value);
    PutUnsigned(out, static_cast<uint8_t>(state.exit));
}

}  // namespace

// Reading: a cursor that fails softly. `ended` when the data ended, `bad` when a value
// is out of range; the first failure sticks.
struct SDecodeCursor {
    SDecodeCursor(std::string_view data, size_t position) : data(data), position(position) {}

    std::string_view data;
    size_t position;
    bool ended = false;
    bool bad = false;
    std::string why;

    bool Ok() const { return !ended && !bad; }
    void Fail(const std::string& reason) {
        // Once the cursor has ended or gone bad, later failures are ignored, so a cut record
        // reports incomplete rather than some later reason.
        if (Ok()) bad = true, why = reason;
    }

    uint64_t Unsigned() {
        uint64_t value = 0;
        for (int shift = 0; Ok(); shift += 7) {
            if (position >= data.size()) {
                ended = true;
                return 0;
            }
            const auto byte = static_cast<uint8_t>(data[position++]);
            // At shift 63 only one bit is left, so a larger tenth byte overflows; a tenth byte
            // that still sets its continuation bit is also refused.
            if (shift == 63 && byte > 1) Fail("a number is too long");
            value |= uint64_t{byte & 0x7Fu} << shift;
            if (!(byte & 0x80)) return value;
            if (shift >= 63) Fail("a number is too long");
        }
        return 0;
    }
    int64_t Signed() {
        const uint64_t raw = Unsigned();
        // Undoes the zigzag: raw 3 gives 1 XOR -1, which is -2.
        return static_cast<int64_t>((raw >> 1) ^ (~(raw & 1) + 1));
    }
    int32_t Int32() {
        const int64_t value = Signed();
        if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
            Fail("a value is out of range");
        return static_cast<int32_t>(value);
    }
    uint64_t Bounded(uint64_t limit, const char* what) {
        const uint64_t value = Unsigned();
        // The limit is checked only when the read itself succeeded.
        if (Ok() && value > limit) Fail(std::string(what) + " is out of range");
        return value;
    }
    // A count of items each at least one byte long: never more than the bytes left.
    size_t Count(const char* what) {
        const uint64_t value = Unsigned();
        // With five bytes left, a count of 1000 marks the data ended without allocating, so a huge
        // count cannot force a huge resize.
        if (Ok() && value > data.size() - position) {
            // Either the data was cut or the count is nonsense; the caller cannot tell yet.
            ended = true;
        }
        (void)what;
        return static_cast<size_t>(value);
    }
    std::string Text(size_t limit) {
        const uint64_t length = Unsigned();
        if (!Ok()) return {};
        // A length over the limit is corrupt whatever follows, while a length that runs past the
        // data is only incomplete.
        if (length > limit) {
            Fail("a text is too long");
            return {};
        }
        if (length > data.size() - position) {
            ended = true;
            return {};
        }
        std::string text(data.substr(position, length));
        position += length;
        return text;
    }
    void State(SPlayerState& state) {
        state.x = Int32();
        state.y = Int32();
        state.facingX = Int32();
        state.facingY = Int32();
        state.life = Int32();
        state.grenades = Int32();
        // Exit values above 4 are refused.
        state.exit = static_cast<EPlayerExit>(Bounded(4, "a player's exit"));
    }
};

void CRecordEncoder::Match(const SMatchInfo& r) {
    PutKind(bytes, EKind::match);
    PutUnsigned(bytes, r.seed);
    PutUnsigned(bytes, r.sharedTime);
    PutSigned(bytes, r.renderingSpeed);
    PutSigned(bytes, r.cycleLimit);
    // The rules are written in this fixed order, and DecodeMatch reads them back the same way.
    for (const int32_t value : {r.rules.grenadeDamage, r.rules.grenadeArea, r.rules.grenadeDuration, r.rules.bulletDamage,
                                r.rules.botLife, r.rules.botGrenades, r.rules.chat})
        PutSigned(bytes, value);
    PutSigned(bytes, r.mapId);
    PutSigned(bytes, r.width);
    PutSigned(bytes, r.height);
    PutText(bytes, r.mapFile);
    // No cell count is written: the decoder takes it from width times height.
    for (const uint32_t cell : r.cells) PutUnsigned(bytes, cell);
    for (const auto* spawns : {&r.blueSpawns, &r.redSpawns}) {
        PutUnsigned(bytes, spawns->size());
        for (const SPoint& spawn : *spawns) {
            PutSigned(bytes, spawn.x);
            PutSigned(bytes, spawn.y);
        }
    }
    PutUnsigned(bytes, r.bots.size());
    for (const SReplayBot& bot : r.bots) {
        PutSigned(bytes, bot.id);
        PutText(bytes, bot.file);
    }
    // Repeat detection restarts with every match record, with each bot's last call blank except
    // for its index.
    lastCalls.assign(r.bots.size(), SBotCall{});
    for (size_t i = 0; i < lastCalls.size(); ++i) lastCalls[i].bot = static_cast<uint32_t>(i);
}

void CRecordEncoder::Started(const SStarted& r) {
    PutKind(bytes, EKind::started);
    PutUnsigned(bytes, r.players.size());
    for (const SPlayer& player : r.players) {
        PutUnsigned(bytes, player.bot);
        PutText(bytes, player.name);
        PutSigned(bytes, player.team);
        PutSigned(bytes, player.x);
        PutSigned(bytes, player.y);
    }
    // States restart from the default, so the first cycle end sends every player whose state
    // differs from it.
    lastStates.assign(r.players.size(), SPlayerState{});
}

void CRecordEncoder::BotCall(const SBotCall& r) {
    // A call equal to the bot's previous one is written as a repeated call, even when the caller
    // sent a full call; a call with an out-of-range bot index is written in full and never
    // remembered.
    if (r.bot < lastCalls.size() && lastCalls[r.bot] == r) {
        PutKind(bytes, EKind::repeatedCall);
        PutUnsigned(bytes, r.bot);
        return;
    }
    PutKind(bytes, EKind::botCall);
    PutUnsigned(bytes, r.bot);
    PutSigned(bytes, r.command);
    for (const int32_t arg : r.args) PutSigned(bytes, arg);
    PutText(bytes, r.text);
    PutSigned(bytes, r.answerCommand);
    for (const int32_t arg : r.answerArgs) PutSigned(bytes, arg);
    PutText(bytes, r.answerText);
    PutUnsigned(bytes, r.charge);
    // The call's outcome: 0 returned, 1 threw, 2 failed for good (then its reason).
    PutUnsigned(bytes, !r.failure.empty() ? 2 : r.threw ? 1 : 0);
    if (!r.failure.empty()) PutText(bytes, r.failure);
    if (r.bot < lastCalls.size()) lastCalls[r.bot] = r;
}

void CRecordEncoder::RepeatedCall(uint32_t bot) {
    PutKind(bytes, EKind::repeatedCall);
    PutUnsigned(bytes, bot);
}

void CRecordEncoder::Render(const SRenderCall& r) {
    PutKind(bytes, EKind::render);
    PutSigned(bytes, r.command);
    PutUnsigned(bytes, r.withCells);
    PutText(bytes, r.text);
    PutUnsigned(bytes, r.changes.size());
    uint32_t previous = 0;
    for (const SCellChange& change : r.changes) {
        // Changes must come in ascending index order: indices 5, 9 and 200 are written as 5, 4 and
        // 191.
        PutUnsigned(bytes, change.index - previous);  // ascending indices: small steps
        PutUnsigned(bytes, change.value);
        previous = change.index;
    }
}

void CRecordEncoder::RendererFailure(const SRendererFailure&) { PutKind(bytes, EKind::rendererFailure); }

void CRecordEncoder::Shot(const SShot& r) {
    PutKind(bytes, EKind::shot);
    PutSigned(bytes, r.x);
    PutSigned(bytes, r.y);
}

void CRecordEncoder::BotLog(const SBotLog& r) {
    PutKind(bytes, EKind::botLog);
    PutUnsigned(bytes, r.bot);
    PutText(bytes, r.text);
}

void CRecordEncoder::CycleEnd(const SCycleEnd& r) {
    PutKind(bytes, EKind::cycleEnd);
    PutSigned(bytes, r.cycle);
    size_t changed = 0;
    // Players past the end of lastStates are neither counted nor written.
    for (size_t i = 0; i < r.players.size() && i < lastStates.size(); ++i) changed += !(r.players[i] == lastStates[i]);
    PutUnsigned(bytes, changed);
    for (size_t i = 0; i < r.players.size() && i < lastStates.size(); ++i) {
        if (r.players[i] == lastStates[i]) continue;
        PutUnsigned(bytes, i);
        PutState(bytes, r.players[i]);
        lastStates[i] = r.players[i];
    }
    // Grenades are written in full every cycle.
    PutUnsigned(bytes, r.grenades.size());
    for (const SPoint& grenade : r.grenades) {
        PutSigned(bytes, grenade.x);
        PutSigned(bytes, grenade.y);
    }
}

void CRecordEncoder::End(const SMatchEnd& r) {
    PutKind(bytes, EKind::end);
    PutUnsigned(bytes, static_cast<uint8_t>(r.result));
    PutUnsigned(bytes, r.cycleLimitReached);
}

CRecordDecoder::EStatus CRecordDecoder::Next(std::string_view data, size_t& position, SRecord& record) {
    // The position points at the kind byte and the cursor starts just after it; error messages
    // give the record's first byte.
    if (position >= data.size()) return EStatus::finished;
    SDecodeCursor in(data, position + 1);
    const auto kind = static_cast<EKind>(static_cast<uint8_t>(data[position]));
    const auto corrupt = [&](const std::string& why) {
        error = why + " (byte " + std::to_string(position) + " of the match data)";
        return EStatus::corrupt;
    };
    if (!haveMatch && kind != EKind::match) return corrupt("the match data does not start with the match record");
    // Only call records set loggingBot and log records keep it, so any other record ends the run
    // of log lines a call may have.
    const int64_t lineBot = loggingBot;
    loggingBot = -1;

    const char* refused = nullptr;  // the record cannot come here at all
    switch (kind) {
    case EKind::match: refused = DecodeMatch(in, record); break;
    case EKind::started: refused = DecodeStarted(in, record); break;
    case EKind::repeatedCall: refused = DecodeRepeatedCall(in, record); break;
    case EKind::botCall: refused = DecodeBotCall(in, record); break;
    case EKind::botLog: refused = DecodeBotLog(in, record, lineBot); break;
    case EKind::render: refused = DecodeRender(in, record); break;
    case EKind::rendererFailure: record = SRendererFailure{}; break;
    case EKind::shot: refused = DecodeShot(in, record); break;
    case EKind::cycleEnd: refused = DecodeCycleEnd(in, record); break;
    case EKind::end: refused = DecodeEnd(in, record); break;
    default: return corrupt("unknown record kind " + std::to_string(static_cast<int>(kind)));
    }
    // A refusal wins over a bad value, and a bad value wins over data that ran out.
    if (refused) return corrupt(refused);
    if (in.bad) return corrupt(in.why);
    // Incomplete leaves the position alone, so the caller can try the same record again with more
    // data.
    if (in.ended) return EStatus::incomplete;
    position = in.position;
    return EStatus::record;
}

const char* CRecordDecoder::DecodeMatch(SDecodeCursor& in, SRecord& record) {
    if (haveMatch) return "a second match record";
    SMatchInfo r;
    r.seed = static_cast<uint32_t>(in.Bounded(std::numeric_limits<uint32_t>::max(), "the seed"));
    r.sharedTime = in.Bounded(1, "shared time") != 0;
    r.renderingSpeed = in.Int32();
    r.cycleLimit = in.Signed();
    for (int32_t* value : {&r.rules.grenadeDamage, &r.rules.grenadeArea, &r.rules.grenadeDuration,
                           &r.rules.bulletDamage, &r.rules.botLife, &r.rules.botGrenades, &r.rules.chat})
        *value = in.Int32();
    r.mapId = in.Int32();
    r.width = in.Int32();
    r.height = in.Int32();
    // Width and height are multiplied in 64 bits so the limit check cannot overflow.
    if (in.Ok() && (r.width < 1 || r.height < 1 || int64_t{r.width} * r.height > maxMapCells))
        in.Fail("the map size is out of range");
    r.mapFile = in.Text(maxPathBytes);
    if (in.Ok()) {
        const size_t cells = static_cast<size_t>(int64_t{r.width} * r.height);
        // Each cell takes at least one byte, so more cells than bytes left means the data was cut.
        if (cells > in.data.size() - in.position) {
            in.ended = true;
        } else {
            r.cells.resize(cells);
            for (uint32_t& cell : r.cells) cell = static_cast<uint32_t>(in.Bounded(0xFFFFFFFFu, "a cell"));
        }
    }
    for (auto* spawns : {&r.blueSpawns, &r.redSpawns}) {
        const size_t count = in.Count("spawns");
        // The spawn count may not exceed the cell count, and each spawn must lie on the map.
        if (in.Ok() && count > r.cells.size()) in.Fail("more spawns than cells");
        if (in.Ok()) spawns->resize(count);
        for (SPoint& spawn : *spawns) {
            spawn.x = in.Int32();
            spawn.y = in.Int32();
            if (in.Ok() && (spawn.x < 0 || spawn.y < 0 || spawn.x >= r.width || spawn.y >= r.height))
                in.Fail("a spawn lies outside the map");
        }
    }
    const size_t bots = in.Count("bots");
    if (in.Ok()) r.bots.resize(bots);
    for (SReplayBot& bot : r.bots) {
        bot.id = in.Int32();
        bot.file = in.Text(maxPathBytes);
    }
    // Failures return no refusal because Next reads them from the cursor; the match state is set
    // only after the whole record has been read cleanly.
    if (!in.Ok()) return nullptr;
    haveMatch = true;
    botCount = r.bots.size();
    cellCount = r.cells.size();
    lastCalls.assign(botCount, SBotCall{});
    for (size_t i = 0; i < botCount; ++i) lastCalls[i].bot = static_cast<uint32_t>(i);
    record = std::move(r);
    return nullptr;
}

const char* CRecordDecoder::DecodeStarted(SDecodeCursor& in, SRecord& record) {
    if (haveStart) return "a second start record";
    SStarted r;
    const size_t players = in.Count("players");
    // Players may not outnumber bots, and each player's bot index must be below the bot count.
    if (in.Ok() && players > botCount) in.Fail("more players than bots");
    if (in.Ok()) r.players.resize(players);
    for (SPlayer& player : r.players) {
        player.bot = static_cast<uint32_t>(in.Bounded(botCount - 1, "a player's bot"));
        player.name = in.Text(maxTextBytes);
        player.team = in.Int32();
        player.x = in.Int32();
        player.y = in.Int32();
    }
    if (!in.Ok()) return nullptr;
    haveStart = true;
    playerCount = r.players.size();
    lastStates.assign(playerCount, SPlayerState{});
    record = std::move(r);
    return nullptr;
}

const char* CRecordDecoder::DecodeRepeatedCall(SDecodeCursor& in, SRecord& record) {
    const uint64_t bot = in.Unsigned();
    if (in.Ok() && bot >= botCount) in.Fail("a bot index is out of range");
    if (!in.Ok()) return nullptr;
    // The repeated call is rebuilt from the bot's last full call and, like a full call, opens a
    // run of log lines.
    record = lastCalls[bot];
    loggingBot = static_cast<int64_t>(bot);
    return nullptr;
}

const char* CRecordDecoder::DecodeBotCall(SDecodeCursor& in, SRecord& record) {
    SBotCall r;
    const uint64_t bot = in.Unsigned();
    if (in.Ok() && bot >= botCount) in.Fail("a bot index is out of range");
    r.bot = static_cast<uint32_t>(bot);
    r.command = in.Int32();
    for (int32_t& arg : r.args) arg = in.Int32();
    r.text = in.Text(maxTextBytes);
    r.answerCommand = in.Int32();
    for (int32_t& arg : r.answerArgs) arg = in.Int32();
    r.answerText = in.Text(maxTextBytes);
    r.charge = in.Unsigned();
    // Files of version 3 or later allow outcome 2, a failure with its reason; earlier ones allow
    // only 0 or 1.
    const uint64_t outcome = in.Bounded(version >= 3 ? 2 : 1, "a call's outcome");
    // Outcome 2 also sets threw.
    r.threw = outcome != 0;
    if (outcome == 2) {
        r.failure = in.Text(maxFailureBytes);
        if (in.Ok() && r.failure.empty()) in.Fail("a failed call without its reason");
        // The host words it ("SIGSEGV", "time limit"); tools print it as a line of their own.
        const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
        if (in.Ok() && std::any_of(r.failure.begin(), r.failure.end(), control))
            in.Fail("a failure reason holds control bytes");
    }
    if (!in.Ok()) return nullptr;
    // lastCalls changes only after the whole call has been read cleanly, so a retried incomplete
    // record sees the same previous call.
    lastCalls[bot] = r;
    loggingBot = static_cast<int64_t>(bot);
    record = std::move(r);
    return nullptr;
}

const char* CRecordDecoder::DecodeBotLog(SDecodeCursor& in, SRecord& record, int64_t lineBot) {
    if (version < 2) return "a bot log record in a version 1 file";
    SBotLog r;
    const uint64_t bot = in.Unsigned();
    if (in.Ok() && bot >= botCount) in.Fail("a bot index is out of range");
    // A log line must name the bot whose call, or earlier log line, came directly before it.
    if (in.Ok() && static_cast<int64_t>(bot) != lineBot) in.Fail("a bot log line that follows no call of its bot");
    r.bot = static_cast<uint32_t>(bot);
    r.text = in.Text(maxBotLogBytes);
    if (!in.Ok()) return nullptr;
    // Restoring loggingBot lets several lines follow one call.
    loggingBot = lineBot;
    record = std::move(r);
    return nullptr;
}

const char* CRecordDecoder::DecodeRender(SDecodeCursor& in, SRecord& record) {
    SRenderCall r;
    r.command = in.Int32();
    r.withCells = in.Bounded(1, "a cells flag") != 0;
    r.text = in.Text(maxTextBytes);
    const size_t changes = in.Count("cell changes");
    if (in.Ok() && changes > cellCount) in.Fail("more cell changes than cells");
    if (in.Ok()) r.changes.resize(changes);
    uint64_t index = 0;
    for (size_t i = 0; i < changes && in.Ok(); ++i) {
        index += in.Unsigned();
        // Each index must be below the cell count and above the one before, so no cell appears
        // twice; the first index may be 0.
        if (in.Ok() && (index >= cellCount || (i > 0 && r.changes[i - 1].index >= index)))
            in.Fail("a cell index is out of range");
        r.changes[i].index = static_cast<uint32_t>(index);
        r.changes[i].value = static_cast<uint32_t>(in.Bounded(0xFFFFFFFFu, "a cell"));
    }
    if (!in.Ok()) return nullptr;
    record = std::move(r);
    return nullptr;
}

const char* CRecordDecoder::DecodeShot(SDecodeCursor& in, SRecord& record) {
    // Shots, cycle ends and results are refused before the start record.
    if (!haveStart) return "a shot before the start";
    SShot r;
    r.x = in.Int32();
    r.y = in.Int32();
    if (!in.Ok()) return nullptr;
    record = r;
    return nullptr;
}

const char* CRecordDecoder::DecodeCycleEnd(SDecodeCursor& in, SRecord& record) {
    if (!haveStart) return "a cycle before the start";
    SCycleEnd r;
    r.cycle = in.Signed();
    const size_t changed = in.Count("players");
    if (in.Ok() && changed > playerCount) in.Fail("more changed players than players");
    // Changes are applied to a copy of the last states and committed only on success, so a retried
    // incomplete record starts from the same base.
    std::vector<SPlayerState> states = lastStates;
    for (size_t i = 0; i < changed && in.Ok(); ++i) {
        const uint64_t player = in.Unsigned();
        if (in.Ok() && player >= playerCount) in.Fail("a player index is out of range");
        if (!in.Ok()) break;
        in.State(states[player]);
    }
    const size_t grenades = in.Count("grenades");
    if (in.Ok()) r.grenades.resize(grenades);
    for (SPoint& grenade : r.grenades) {
        grenade.x = in.Int32();
        grenade.y = in.Int32();
    }
    if (!in.Ok()) return nullptr;
    lastStates = states;
    r.players = std::move(states);
    record = std::move(r);
    return nullptr;
}

const char* CRecordDecoder::DecodeEnd(SDecodeCursor& in, SRecord& record) {
    // Result values above 3 and cycle-limit flags above 1 are refused.
    if (!haveStart) return "a result before the start";
    SMatchEnd r;
    r.result = static_cast<EResult>(in.Bounded(3, "the result"));
    r.cycleLimitReached = in.Bounded(1, "the cycle limit flag") != 0;
    if (!in.Ok()) return nullptr;
    record = r;
    return nullptr;
}

}  // namespace VK::Replay
