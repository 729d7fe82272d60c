#include "SandboxLink.h"

#include <cstdio>
#include <cstring>

namespace VK::Sandbox {

SBotLinkAnswer CSandboxLink::Call(const SBotLinkCall& call) {
    // The whole record, bytes after the text's end included, as the bot would see it here.
    SExchange& shared = channel->Record();
    std::memcpy(&shared, &call.record, sizeof call.record);
    if (call.withMap) {
        // The one copy of the map per call, straight into the bot's view.
        const SMap* map = call.hostCells ? call.map : nullptr;
        int32_t* cells = map ? channel->Cells(static_cast<size_t>(map->CellCount())) : nullptr;
        SetMapHeader(shared, cells ? map : nullptr);
        if (cells) CopyMapForBot(*map, cells, call.swapColours);
    }
    // What the host wrote so far goes out before anything the bot writes.
    std::fflush(stdout);

    const uint32_t start = call.clock ? call.clock() : 0;
    const EBotCallOutcome outcome = channel->Call(call.hostCells != nullptr);
    // What it wrote goes on before the host writes again, on the bot's time.
    channel->PassOn();
    const uint32_t end = call.clock ? call.clock() : 0;
    if (outcome != EBotCallOutcome::failed) {
        std::memcpy(&call.record, &shared, sizeof call.record);
        call.record.cells = call.hostCells;  // the helper's address means nothing here
    }
    SBotLinkAnswer answer;
    answer.outcome = outcome;
    answer.wrote = capturesOutput;
    // A call that threw is charged nothing, as in the host.
    if (outcome != EBotCallOutcome::threw) answer.ms = end - start + channel->ChargedMs();
    return answer;
}

}  // namespace VK::Sandbox
