/*
 * Adds the result and replay writers to the setup's observers, each only when its path is set and
 * opening it returns a writer.
 */
#include "Recording.h"

#include "game/GameSetup.h"
#include "ReplayWriter.h"
#include "ResultWriter.h"

namespace VK {

void AttachRecorders(SGameSetup& setup, const std::string& resultKey, const std::string& replayKey) {
    if (!setup.settings.resultPath.empty())
        if (auto writer = CResultWriter::Open(setup.settings.resultPath, resultKey)) setup.observers.push_back(std::move(writer));
    if (!setup.settings.replayPath.empty())
        if (auto writer = CReplayWriter::Open(setup.settings.replayPath, replayKey)) setup.observers.push_back(std::move(writer));
}

}  // namespace VK
