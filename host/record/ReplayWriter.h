// CReplayWriter: the GameReplay file. Records are encoded, compressed with zlib and
// written as the match goes; every cycle ends with a sync flush into the file and an update
// of the stream length in its header, so a host that is killed leaves a file that reads up
// to its last whole cycle. The file is written through a memory mapping: a flush costs no
// system call, which keeps recording cheap.
#pragma once

#include <zlib.h>

#include <memory>
#include <string>

#include "../tools/MappedFile.h"
#include "MatchObserver.h"
#include "ReplayCoder.h"

namespace VK {

class CReplayWriter : public Replay::IRecordSink {
public:
    // Creates the file at path with its header, and the observer that feeds it; null
    // after one line on standard error when the file cannot be written.
    static std::unique_ptr<IMatchObserver> Open(const std::string& path);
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
    explicit CReplayWriter(std::string path) : path(std::move(path)) {}
    // Compresses what the encoder holds into the file; a failure stops the recording with
    // one line on standard error, the match goes on.
    void Flush(int mode);
    void Fail();

    std::string path;
    Tools::CMappedFile file;
    bool open = false;
    z_stream stream{};
    Replay::CRecordEncoder encoder;
    std::string compressed;
};

}  // namespace VK
