#include "Recording.h"

#include "game/GameSetup.h"
#include "game/Random.h"
#include "tools/Clock.h"
#include "ReplayWriter.h"
#include "ResultWriter.h"

namespace VK {

void PrepareRecording(SGameSetup& setup, const std::string& resultKey, const std::string& replayKey) {
    const bool recorded = !setup.settings.replayPath.empty() || !setup.settings.resultPath.empty();
    if (!setup.settings.seedGiven && setup.settings.randomSeed && recorded) {
        setup.settings.seed = Tools::SecondsSince1970();
        setup.settings.seedGiven = true;
    }
    if (setup.settings.seedGiven) SeedRandom(setup.settings.seed);
    if (!setup.settings.resultPath.empty())
        if (auto writer = CResultWriter::Open(setup.settings.resultPath, resultKey)) setup.observers.push_back(std::move(writer));
    if (!setup.settings.replayPath.empty())
        if (auto writer = CReplayWriter::Open(setup.settings.replayPath, replayKey)) setup.observers.push_back(std::move(writer));
}

}  // namespace VK
