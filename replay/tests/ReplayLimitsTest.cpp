// Replay files made to exhaust a reader: each command of varnok-replay refuses them with one
// line naming the cap they exceed and exit code 2, within a memory bound, never an abort;
// text from a file reaches the terminal without raw control bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "Arena.h"
#include "Exchange.h"
#include "ReplayToolRun.h"
#include "record/ReplayCoder.h"

namespace VK {
namespace {

using TestSupport::Arena;
using namespace ReplayTests;

std::string Header(size_t streamLength) {
    std::string header(Replay::headerSize, '\0');
    std::copy(std::begin(Replay::magic), std::end(Replay::magic), header.begin());
    header[8] = static_cast<char>(Replay::formatVersion);
    for (size_t i = 0; i < 8; ++i) header[Replay::streamLengthOffset + i] = static_cast<char>(streamLength >> (8 * i));
    return header;
}

std::string Compressed(const std::string& bytes) {
    uLongf size = compressBound(bytes.size()) + 64;
    std::string out(size, '\0');
    z_stream stream{};
    deflateInit2(&stream, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

// `players` bots on a one-row map, all placed, then `cycles` cycle ends in which nothing
// changes: a few bytes each in the file, every player's state each once decoded.
std::string StatesBomb(size_t players, int64_t cycles, const std::string& name = "b") {
    Replay::CRecordEncoder encoder;
    Replay::SMatchInfo match;
    match.width = static_cast<int32_t>(players);
    match.height = 1;
    match.cells.assign(players, 0);
    match.mapFile = "./Maps/wide.cfg";
    for (size_t i = 0; i < players; ++i) match.bots.push_back({static_cast<int32_t>(i + 1), "./Bots/" + name + ".so"});
    encoder.Match(match);
    Replay::SStarted started;
    for (size_t i = 0; i < players; ++i)
        started.players.push_back({static_cast<uint32_t>(i), name, i % 2 ? TEAM_RED : TEAM_BLUE, static_cast<int32_t>(i), 0});
    encoder.Started(started);
    Replay::SCycleEnd end;
    end.players.resize(players);
    for (size_t i = 0; i < players; ++i) end.players[i] = {static_cast<int32_t>(i), 0, 0, 0, 3, 1, Replay::EPlayerExit::inPlay};
    for (end.cycle = 0; end.cycle < cycles; ++end.cycle) encoder.CycleEnd(end);
    const std::string stream = Compressed(encoder.bytes);
    return Header(stream.size()) + stream;
}

// Megabytes that inflate to gigabytes: sync-flushed pieces of zeros refer back only to
// zeros, so the same piece can follow itself.
std::string InflateBomb(size_t gigabytesTimes16) {
    const std::string zeros(16 << 20, '\0');
    std::string piece(compressBound(zeros.size()), '\0');
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_RLE);  // runs of zeros at the longest match, fast
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(zeros.size());
    stream.next_out = reinterpret_cast<Bytef*>(piece.data());
    stream.avail_out = static_cast<uInt>(piece.size());
    deflate(&stream, Z_SYNC_FLUSH);
    piece.resize(piece.size() - stream.avail_out);
    deflateEnd(&stream);
    std::string bombStream;
    for (size_t i = 0; i < gigabytesTimes16; ++i) bombStream += piece;
    return Header(bombStream.size()) + bombStream;
}

// varnok-replay with its address space bounded: a reader that tried to hold the file's
// claims would fail here instead of taking the machine's memory.
TestSupport::SRunResult BoundedTool(const Arena& arena, const std::vector<std::string>& arguments, int megabytes) {
    return Tool(arena, arguments, megabytes);
}

TEST(ReplayLimits, FilesBeyondACapGetOneLineNamingItAndExitTwo) {
    Arena arena;
    // Just past each cap: building a bigger bomb here costs the test, not the reader.
    arena.Write("states.vrp", StatesBomb(2000, 5000));
    arena.Write("bots.vrp", StatesBomb(5000, 1));
    arena.Write("cycles.vrp", StatesBomb(1, 1'000'001));
    arena.Write("inflate.vrp", InflateBomb(17));  // 272 MiB of zeros
    // Small files that claim far more than they weigh.
    EXPECT_LT(ReadBytes(arena.Path() + "/states.vrp").size(), 100'000u);
    EXPECT_LT(ReadBytes(arena.Path() + "/inflate.vrp").size(), 1'000'000u);
    const std::vector<std::string> every = {"info", "verify", "export", "html", "play"};
    struct Case {
        const char* file;
        const char* message;
        std::vector<std::string> commands;  // every command reads through the same loader
    };
    const Case cases[] = {
        {"states.vrp", "more than 8000000 player states (cycle ends x players)", every},
        {"bots.vrp", "more than 4096 bots", every},
        {"cycles.vrp", "more than 1000000 cycle ends", {"info"}},
        {"inflate.vrp", "more than 256 MiB of match data", {"export"}},
    };
    for (const Case& c : cases) {
        for (const std::string& command : c.commands) {
            std::vector<std::string> arguments = {command, c.file};
            if (command == "export") arguments.insert(arguments.end(), {"--json", "out.json"});
            if (command == "html") arguments.push_back("out.html");
            if (command == "play") arguments.insert(arguments.end(), {"--speed", "0"});
            const auto run = BoundedTool(arena, arguments, 1024);
            EXPECT_EQ(run.exitCode, 2) << Words(arguments) << "\n" << run.errors;
            EXPECT_EQ(run.errors,
                      std::string("varnok-replay: ") + c.file + ": the replay holds " + c.message +
                          (std::string(c.file) == "inflate.vrp" ? "\n" : ", the most varnok-replay reads\n"))
                << Words(arguments);
        }
    }
}

TEST(ReplayLimits, AllocationFailureWithinTheCapsIsOneLineAndExitTwo) {
#ifdef VARNOK_SANITIZED
    GTEST_SKIP() << "needs a bounded address space";
#endif
    Arena arena;
    // 6 million player states: within the caps, beyond 160 MB of address space.
    arena.Write("big.vrp", StatesBomb(2000, 3000));
    const auto run = BoundedTool(arena, {"export", "big.vrp", "--json", "out.json"}, 160);
    EXPECT_EQ(run.exitCode, 2) << run.errors;
    EXPECT_EQ(run.errors, "varnok-replay: big.vrp: out of memory: the replay holds more than this machine can decode\n");
}

TEST(ReplayLimits, InfoAndVerifyShowNoRawControlBytes) {
    Arena arena;
    const std::string hostile = "\x1b]0;owned\x07\x1b[31m";
    arena.Write("names.vrp", StatesBomb(2, 3, hostile));
    for (const char* command : {"info", "verify"}) {
        const auto run = BoundedTool(arena, {command, "names.vrp"}, 4096);
        const std::string all = run.output + run.errors;
        EXPECT_EQ(all.find('\x1b'), std::string::npos) << command << ": " << all;
        EXPECT_EQ(all.find('\x07'), std::string::npos) << command << ": " << all;
    }
    const auto info = BoundedTool(arena, {"info", "names.vrp"}, 4096);
    EXPECT_NE(info.output.find("\\x1b]0;owned\\x07\\x1b[31m"), std::string::npos) << info.output;
}

}  // namespace
}  // namespace VK
