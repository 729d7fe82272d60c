// VK::CHostBotLink: a bot whose update is a function of this process (a loaded library or
// a bot of the program itself). Each call is marked for the crash and hang reports, and a
// throw is caught and answered as `threw`. Allocation-free: it is the path of every turn.
#pragma once

#include "BotLink.h"
#include "tools/CallWatch.h"

namespace VK {

class CHostBotLink final : public IBotLink {
public:
    // A null label: a bot of this program, not watched.
    CHostBotLink(UpdateFunction update, const Tools::SCallLabel* label) : update(update), label(label) {}

    SBotLinkAnswer Call(const SBotLinkCall& call) override {
        SExchange& record = call.record;
        if (call.withMap) ShowMapInHost(call);
        const uint32_t start = call.clock ? call.clock() : 0;
        Tools::EnterCall(label, record.command);
        try {
            update(&record);
        } catch (...) {
            Tools::LeaveCall();
            return {EBotCallOutcome::threw, 0, false};
        }
        Tools::LeaveCall();
        return {EBotCallOutcome::returned, call.clock ? call.clock() - start : 0, false};
    }

    void Joined(const std::string& name, const std::string& file) override {
        if (label) label = Tools::NewBotLabel(name, file);
    }

private:
    UpdateFunction update;
    const Tools::SCallLabel* label;
};

}  // namespace VK
