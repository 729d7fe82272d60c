/*
 * Helpers shared by the varnok-replay tests: Tool runs the program in an arena's folder,
 * optionally under an address-space bound, and Words turns its arguments into a line for failure
 * messages. ExpectRefused builds a damaged file with WriteReplay and then checks that each command
 * refuses it. ReadRecords and WriteReplay convert between a replay file and a list of records.
 * WriteReplay encodes every record in order, compresses the whole stream as one raw deflate piece
 * and puts a header in front, so a list read by ReadRecords can be edited and written back.
 */
#include "ReplayToolRun.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <type_traits>

#include "record/ReplayCoder.h"
#include "record/ReplayReader.h"

namespace VK::ReplayTests {

// The whole file as one string of bytes, the same as TestSupport::ReadFile.
std::string ReadBytes(const std::string& path) { return TestSupport::ReadFile(path); }

TestSupport::SRunResult Tool(const TestSupport::Arena& arena, const std::vector<std::string>& arguments,
                             int megabytes) {
#ifdef VARNOK_SANITIZED
    // Zero means no bound, so in sanitized builds any megabytes a caller passes is ignored.
    megabytes = 0;
#endif
    return TestSupport::RunProgram(
        TestSupport::Program(VARNOK_REPLAY, arguments).In(arena.Path()).MemoryBound(megabytes));
}

std::string Words(const std::vector<std::string>& arguments) {
    std::string line;
    // The separator only goes between words: {"info", "a.vrp"} gives "info a.vrp", and an empty
    // list gives an empty line.
    for (const std::string& word : arguments) line += (line.empty() ? "" : " ") + word;
    return line;
}

void ExpectRefused(const TestSupport::Arena& arena, const SDamagedReplay& damaged,
                   const std::vector<std::vector<std::string>>& commands) {
    // Tool runs in the arena's folder, so the commands only need the file's bare name.
    WriteReplay(arena.Path() + "/" + damaged.file, damaged.records, damaged.version);
    // The command is taken by value, so inserting the file name leaves the caller's list
    // unchanged.
    for (std::vector<std::string> command : commands) {
        // Inserting at position 1 turns {"export", "--json", "x.json"} into {"export", file,
        // "--json", "x.json"}; every command must hold at least its command word.
        command.insert(command.begin() + 1, damaged.file);
        const auto run = Tool(arena, command);
        EXPECT_EQ(run.exitCode, 2) << Words(command) << "\n" << run.output << run.errors;
        // Exactly one newline on standard error: the refusal is a single line, with nothing
        // printed before or after it.
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << Words(command) << "\n" << run.errors;
        // `why` only has to appear somewhere in that line, not make up all of it.
        EXPECT_NE(run.errors.find(damaged.why), std::string::npos) << Words(command) << "\n" << run.errors;
    }
}

std::vector<std::string> RendererLines(const std::vector<std::string>& trace) {
    std::vector<std::string> lines;
    // rfind at position 0 is a prefix test, so only lines that start with "R: " are kept.
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(lines),
                 [](const auto& l) { return l.rfind("R: ", 0) == 0; });
    return lines;
}

std::vector<Replay::SRecord> ReadRecords(const std::string& path) {
    CReplayReader reader;
    // A failed open is EXPECT, not ASSERT, so the function still returns whatever records it read
    // and the test goes on.
    EXPECT_TRUE(reader.Open(path)) << reader.Error();
    std::vector<Replay::SRecord> records;
    Replay::SRecord record;
    while (reader.Next(record)) records.push_back(record);
    // An empty Error separates a clean end of records from a read failure; Truncated is not
    // checked, so a cut file yields its readable prefix without a failure.
    EXPECT_TRUE(reader.Error().empty()) << reader.Error();
    return records;
}

void WriteReplay(const std::string& path, const std::vector<Replay::SRecord>& records, uint32_t version) {
    Replay::CRecordEncoder encoder;
    for (const Replay::SRecord& record : records) {
        std::visit(
            [&](const auto& r) {
                using T = std::decay_t<decltype(r)>;
                // The remaining alternative, and anything not named in this chain, goes to
                // encoder.End.
                if constexpr (std::is_same_v<T, Replay::SMatchInfo>) encoder.Match(r);
                else if constexpr (std::is_same_v<T, Replay::SStarted>) encoder.Started(r);
                else if constexpr (std::is_same_v<T, Replay::SBotCall>) encoder.BotCall(r);
                else if constexpr (std::is_same_v<T, Replay::SRenderCall>) encoder.Render(r);
                else if constexpr (std::is_same_v<T, Replay::SShot>) encoder.Shot(r);
                else if constexpr (std::is_same_v<T, Replay::SCycleEnd>) encoder.CycleEnd(r);
                else if constexpr (std::is_same_v<T, Replay::SRendererFailure>) encoder.RendererFailure(r);
                else if constexpr (std::is_same_v<T, Replay::SBotLog>) encoder.BotLog(r);
                else encoder.End(r);
            },
            record);
    }
    // windowBits -15 makes a raw deflate stream, with no zlib header or checksum.
    z_stream stream{};
    // If ASSERT fails in this void function it returns at once, and no file is written.
    ASSERT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound plus 64 bytes of slack lets one Z_FINISH call take all the output; the check
    // for Z_STREAM_END below confirms that it did.
    std::string compressed(deflateBound(&stream, encoder.bytes.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(encoder.bytes.data());
    stream.avail_in = static_cast<uInt>(encoder.bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
    stream.avail_out = static_cast<uInt>(compressed.size());
    ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // The buffer is cut down to the bytes deflate actually produced.
    compressed.resize(compressed.size() - stream.avail_out);
    deflateEnd(&stream);
    std::string header(Replay::headerSize, '\0');
    std::copy(std::begin(Replay::magic), std::end(Replay::magic), header.begin());
    // Byte 8, right after the magic, is the format version; a caller can write any version,
    // including ones the reader refuses.
    header[8] = static_cast<char>(version);
    // The stream length is stored little-endian in 8 bytes: 300 is written as 0x2C, 0x01 and then
    // six zeros.
    for (size_t i = 0; i < 8; ++i)
        header[Replay::streamLengthOffset + i] = static_cast<char>(compressed.size() >> (8 * i));
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary) << header << compressed;
}

}  // namespace VK::ReplayTests
