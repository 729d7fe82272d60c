// Any replay file: read record by record, it either stops with an error or gives records
// that agree with the match record (indices inside the map and the bot list). The input is
// read twice: as a whole file, and as the decoded contents of a file, so that the record
// decoder sees arbitrary bytes without the fuzzer having to find valid compressed data.
#include <zlib.h>

#include <cstdlib>
#include <string>

#include "record/ReplayReader.h"

namespace {

using namespace VK::Replay;

void ReadAll(std::string_view file) {
    VK::CReplayReader reader;
    if (!reader.Load(file)) return;
    SRecord record;
    size_t cells = 0, bots = 0;
    bool first = true;
    while (reader.Next(record)) {
        if (const auto* match = std::get_if<SMatchInfo>(&record)) {
            if (!first || match->cells.size() != size_t(match->width) * size_t(match->height)) std::abort();
            cells = match->cells.size();
            bots = match->bots.size();
        } else if (first) {
            std::abort();  // the match record comes first
        } else if (const auto* call = std::get_if<SBotCall>(&record)) {
            if (call->bot >= bots || call->text.size() > 1024 || call->answerText.size() > 1024) std::abort();
        } else if (const auto* render = std::get_if<SRenderCall>(&record)) {
            for (const SCellChange& change : render->changes)
                if (change.index >= cells) std::abort();
        } else if (const auto* line = std::get_if<SBotLog>(&record)) {
            if (line->bot >= bots || line->text.size() > maxBotLogBytes) std::abort();
        } else if (const auto* started = std::get_if<SStarted>(&record)) {
            for (const SPlayer& player : started->players)
                if (player.bot >= bots) std::abort();
        }
        first = false;
    }
}

// The input as the compressed contents of a replay file of the current format.
std::string AsContents(const uint8_t* data, size_t size) {
    std::string file(headerSize, '\0');
    std::copy(std::begin(magic), std::end(magic), file.begin());
    file[8] = static_cast<char>(formatVersion);
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    std::string compressed(deflateBound(&stream, size) + 64, '\0');
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
    stream.avail_out = static_cast<uInt>(compressed.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
    compressed.resize(compressed.size() - stream.avail_out);
    deflateEnd(&stream);
    for (size_t i = 0; i < 8; ++i) file[streamLengthOffset + i] = static_cast<char>(compressed.size() >> (8 * i));
    return file + compressed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadAll(std::string_view(reinterpret_cast<const char*>(data), size));
    ReadAll(AsContents(data, size));
    return 0;
}
