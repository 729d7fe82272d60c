/*
 * Rewrites a replay record by record through a scratch file. The reader decodes the replay up to
 * maxDecoded, and each record goes to the writer call for its type. SBotLog records are written
 * only for bots that `keep` accepted in the latest SMatchInfo. The finished file is then read back
 * into memory and unlinked, whether or not the read succeeds.
 */
#include "ReplayFilter.h"

#include <unistd.h>

#include <filesystem>
#include <variant>
#include <vector>

#include "Crypto.h"
#include "FileWrite.h"
#include "record/ReplayReader.h"
#include "record/ReplayWriter.h"

namespace VK::Ladder {

namespace {

// A replay file is shared with everyone; a few hundred MiB of decoded match is plenty.
constexpr size_t maxDecoded = size_t{256} << 20;

}  // namespace

std::optional<std::string> FilterBotLines(const std::string& replay,
                                          const std::function<bool(const std::string&)>& keep,
                                          const std::string& scratch, std::string& error) {
    CReplayReader reader;
    // The same bound caps the read-back at the end, so the output is never larger than the input
    // is allowed to decode to.
    reader.SetMaxBytes(maxDecoded);
    if (!reader.Load(replay)) return error = reader.Error(), std::nullopt;
    // A random suffix keeps filters running at the same time in one scratch folder from writing
    // the same file.
    const std::string path = scratch + "/.filter-" + RandomHex(8);
    std::vector<bool> kept;
    {
        auto writer = CReplayWriter::Create(path, "replay");
        if (!writer) return error = "cannot write " + path, std::nullopt;
        Replay::SRecord record;
        while (reader.Next(record)) {
            std::visit(
                [&](const auto& r) {
                    using T = std::decay_t<decltype(r)>;
                    if constexpr (std::is_same_v<T, Replay::SMatchInfo>) {
                        // The decisions are rebuilt at every match header, since a log's bot index
                        // refers to the bots of the current match.
                        kept.clear();
                        for (const auto& bot : r.bots) kept.push_back(keep(bot.file));
                        writer->Match(r);
                    } else if constexpr (std::is_same_v<T, Replay::SStarted>) {
                        writer->Started(r);
                    } else if constexpr (std::is_same_v<T, Replay::SBotCall>) {
                        writer->BotCall(r);
                    } else if constexpr (std::is_same_v<T, Replay::SRenderCall>) {
                        writer->Render(r);
                    } else if constexpr (std::is_same_v<T, Replay::SShot>) {
                        writer->Shot(r);
                    } else if constexpr (std::is_same_v<T, Replay::SCycleEnd>) {
                        writer->CycleEnd(r);
                    } else if constexpr (std::is_same_v<T, Replay::SMatchEnd>) {
                        writer->End(r);
                    } else if constexpr (std::is_same_v<T, Replay::SRendererFailure>) {
                        writer->RendererFailure(r);
                    } else if constexpr (std::is_same_v<T, Replay::SBotLog>) {
                        // E.g. with bots {x, y} and keep true only for x, kept is {true, false}:
                        // logs of bot 0 stay, and logs of bot 1 or bot 5 are dropped. A log before
                        // any header also fails the size check and is dropped.
                        if (r.bot < kept.size() && kept[r.bot]) writer->BotLog(r);
                    }
                },
                record);
        }
        // Next stops at the end and on a failure alike, and only a non-empty Error tells the two
        // apart. The writer is released before the unlink.
        if (!reader.Error().empty()) {
            error = reader.Error();
            writer.reset();
            unlink(path.c_str());
            return std::nullopt;
        }
    }
    // The writer was destroyed at the end of the block above, so the file is read only after it is
    // finished.
    auto bytes = ReadFileBounded(path, maxDecoded);
    unlink(path.c_str());
    if (!bytes) return error = "cannot read back " + path, std::nullopt;
    return bytes;
}

}  // namespace VK::Ladder
