// CRecordBuilder turns what a match tells its observers into replay records and hands them
// to a sink: the replay writer, or the verifier comparing a re-simulation with a file.
#pragma once

#include <memory>
#include <vector>

#include "game/MatchObserver.h"
#include "ReplayRecords.h"

namespace VK {

class CRecordBuilder : public IMatchObserver {
public:
    explicit CRecordBuilder(std::unique_ptr<Replay::IRecordSink> sink) : sink(std::move(sink)) {}

    void MatchStarting(const CGame& game) override;
    void MatchStarted(const CGame& game) override;
    void BotCalling(const CGame& game, const CBot& bot) override;
    void BotCalled(const CGame& game, const CBot& bot, uint64_t charge, bool threw) override;
    void BotWrote(const CGame& game, const CBot& bot, std::string_view line) override;
    void RendererCalling(const CGame& game) override;
    void RendererFailed(const CGame& game) override;
    void ShotShown(const CGame& game, int32_t x, int32_t y) override;
    void CycleEnded(const CGame& game, bool over) override;

    Replay::IRecordSink& Sink() { return *sink; }

private:
    void EmitCycleEnd(const CGame& game);
    void BotCallRecord(const CGame& game, uint64_t charge, bool threw, const std::string& failure);
    void EmitLines();
    int64_t IndexOf(const CBot& bot) const;

    std::unique_ptr<Replay::IRecordSink> sink;
    bool recording = false;  // from the match start on
    bool callKnown = false;  // the bot being called is one of the match
    std::vector<int64_t> botIndex;  // by bot id: index in the match record, -1 for none
    std::vector<const CBot*> players;
    std::vector<uint32_t> frame;  // the cells of the last frame
    // Frames are compared with the last only when cells may have changed, so that the
    // frames of a quiet cycle cost nothing. Cells change only while a turn's move, shot or
    // throw is carried out and while grenades explode: from such an answer (or a shot)
    // until the next turn begins every frame is compared, and the first frame after that.
    bool actionUnderWay = false;
    bool compareNextFrame = true;
    void EndAction() {
        compareNextFrame = compareNextFrame || actionUnderWay;
        actionUnderWay = false;
    }
    // Reused from call to call, so that recording allocates nothing per call.
    Replay::SBotCall call;
    std::vector<Replay::SBotCall> lastCalls;  // per bot index, as the encoder keeps them
    bool sameInput = false;                   // the call being made was sent as the last one
    // The lines of the call being made: they follow its record.
    std::vector<Replay::SBotLog> lines;
    size_t lineCount = 0;
    Replay::SRenderCall render;
    Replay::SCycleEnd cycleEnd;
};

// How a bot stands in the match, as the replay's player states say it.
Replay::EPlayerExit PlayerExit(const CBot& bot);

}  // namespace VK
