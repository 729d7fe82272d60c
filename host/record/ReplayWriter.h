// CReplayWriter: the GameReplay file, one raw deflate stream written as the match goes.
// Every cycle's records go into the file at the cycle's end, as stored (uncompressed)
// deflate blocks, and the stream length in the header is updated: a host that is killed
// leaves a file that reads up to its last whole cycle. Every batchSize bytes the stored
// blocks are replaced by the same records compressed in one go, so the file ends up as
// small as if compressed whole, while a cycle costs a copy rather than a compressor's
// flush. The file is written through a memory mapping: no system call per cycle.
#pragma once

#include <zlib.h>

#include <memory>
#include <string>

#include "tools/MappedFile.h"
#include "game/MatchObserver.h"
#include "ReplayCoder.h"

namespace VK {

class CReplayWriter : public Replay::IRecordSink {
public:
    // Creates the file at path with its header, and the observer that feeds it; null
    // after one line on standard error when the file cannot be written. Messages start
    // with `keyName`, the setting that asked for the file.
    static std::unique_ptr<IMatchObserver> Open(const std::string& path, const std::string& keyName);
    // The writer alone, fed records directly; null as Open.
    static std::unique_ptr<CReplayWriter> Create(const std::string& path, const std::string& keyName);
    // Ends the compressed stream and closes the file.
    ~CReplayWriter() override;

    void Match(const Replay::SMatchInfo& record) override { encoder.Match(record); }
    void Started(const Replay::SStarted& record) override { encoder.Started(record); }
    void BotCall(const Replay::SBotCall& record) override { encoder.BotCall(record); }
    void RepeatedCall(const Replay::SBotCall& record) override { encoder.RepeatedCall(record.bot); }
    void Render(const Replay::SRenderCall& record) override { encoder.Render(record); }
    void RendererFailure(const Replay::SRendererFailure& record) override { encoder.RendererFailure(record); }
    void Shot(const Replay::SShot& record) override { encoder.Shot(record); }
    void BotLog(const Replay::SBotLog& record) override { encoder.BotLog(record); }
    void CycleEnd(const Replay::SCycleEnd& record) override;
    void End(const Replay::SMatchEnd& record) override;

private:
    CReplayWriter(std::string path, std::string keyName) : path(std::move(path)), keyName(std::move(keyName)) {}
    // The encoder's bytes into the file as stored blocks, and into the batch.
    void Commit();
    bool AppendStored(const std::string& bytes);
    // The batch compressed over its stored copy (Z_SYNC_FLUSH, or Z_FINISH at the end).
    // A failure stops the recording with one line on standard error; the match goes on.
    void Compress(int mode);
    void SetStreamLength(size_t end);
    void Fail();

    static constexpr size_t batchSize = 32 * 1024;

    std::string path, keyName;
    Tools::CMappedFile file;
    bool open = false;
    z_stream stream{};
    Replay::CRecordEncoder encoder;
    std::string batch;       // the records stored since the last compression
    size_t compressedEnd = 0;  // file offset where the compressed part of the stream ends
    std::string compressed;
};

}  // namespace VK
