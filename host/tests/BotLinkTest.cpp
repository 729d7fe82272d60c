// The one bot-call path: whatever link a bot is called through (another process, another
// language), the match tells observers, charges the time once, hands on what the bot
// wrote, and takes out a bot whose link failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "game/BotLink.h"

namespace VK {
namespace {

using TestSupport::GameHarness;

const SRules rules = TestSupport::MakeRules(3, 1, 2, 1, 5, 2, 1);

// What a scripted link is told to answer at BOT_TURN, and what it saw.
struct SLinkScript {
    EBotCallOutcome turnOutcome = EBotCallOutcome::returned;
    uint32_t ms = 0;
    std::string output;  // written during each turn
    bool cut = false;
    std::vector<int32_t> commands;  // every call it got
};

// A bot that lives elsewhere: it joins blue as "remote" and answers turns as scripted.
class CScriptedLink final : public IBotLink {
public:
    explicit CScriptedLink(std::shared_ptr<SLinkScript> script) : script(std::move(script)) {}

    SBotLinkAnswer Call(const SBotLinkCall& call) override {
        SExchange& record = call.record;
        script->commands.push_back(record.command);
        SBotLinkAnswer answer;
        if (record.command == BOT_JOIN) {
            record.args[1] = TEAM_BLUE;
            std::snprintf(record.text, sizeof record.text, "remote");
        } else if (record.command == BOT_TURN) {
            record.command = ACT_WAIT;
            answer.outcome = script->turnOutcome;
            answer.ms = script->ms;
            answer.wrote = !script->output.empty();
            gone = answer.outcome == EBotCallOutcome::failed;
        }
        return answer;
    }
    bool TakeOutput(std::string& text) override {
        text = script->output;
        return script->cut;
    }
    bool Gone() const override { return gone; }
    std::string FailureReason() const override { return gone ? "SIGSEGV" : ""; }

private:
    std::shared_ptr<SLinkScript> script;
    bool gone = false;
};

// The bot calls and lines the observers hear, in order.
class CCallLog final : public IMatchObserver {
public:
    explicit CCallLog(std::vector<std::string>& events) : events(events) {}
    void BotCalling(const CGame& game, const CBot&) override {
        events.push_back("calling " + std::to_string(game.Exchange().command));
    }
    void BotWrote(const CGame&, const CBot&, std::string_view line) override { events.push_back("wrote " + std::string(line)); }
    void BotCalled(const CGame&, const CBot&, uint64_t charge, bool threw) override {
        events.push_back("called " + std::to_string(charge) + (threw ? " threw" : ""));
    }

private:
    std::vector<std::string>& events;
};

uint32_t FrozenClock() { return 1000; }

struct SOutcomeCase {
    const char* name;
    EBotCallOutcome outcome;
    uint64_t charge;       // what its team pays for the turn
    bool staysInPlay;
    std::vector<std::string> messages;
    const char* calledEvent;
};

TEST(BotLink, EveryOutcomeOfACallIsChargedReportedAndActedOnOnce) {
    const SOutcomeCase cases[] = {
        {"returned", EBotCallOutcome::returned, 5, true, {}, "called 5"},
        {"threw", EBotCallOutcome::threw, 0, true, {"remote BOT CAUSED AN UNKNOWN ERROR"}, "called 0 threw"},
        {"failed", EBotCallOutcome::failed, 5, false, {"remote BOT CAUSED AN UNKNOWN ERROR"}, "called 5 threw"},
    };
    for (const SOutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<SLinkScript>();
        script->turnOutcome = c.outcome;
        script->ms = 4;
        std::vector<std::string> events;
        GameHarness harness({"B.R"}, rules);
        CBot& remote = harness.AddLinkedBot(std::make_unique<CScriptedLink>(script));
        harness.AddBot({"R", TEAM_RED, "red", {}});
        harness.AddObserver(std::make_unique<CCallLog>(events));
        harness.Start();
        harness.Settings().sharedTime = true;
        harness.SetClock(FrozenClock);
        harness.BlueTime() = 0;
        events.clear();

        harness.PlayTurn(remote);
        EXPECT_EQ(harness.BlueTime(), static_cast<float>(c.charge));
        EXPECT_EQ(remote.stats.ms, c.charge);
        EXPECT_EQ(harness.Messages(), c.messages);
        EXPECT_EQ(events, (std::vector<std::string>{"calling " + std::to_string(BOT_TURN), c.calledEvent}));
        EXPECT_EQ(harness.game.BlueCount(), c.staysInPlay ? 1 : 0);
        EXPECT_EQ(remote.stats.exit == EBotExit::failed, !c.staysInPlay);
        EXPECT_EQ(remote.failureReason, c.staysInPlay ? "" : "SIGSEGV");

        // A link that failed gets no further call, not even the match's last word.
        const size_t callsBefore = script->commands.size();
        harness.DestroyGame();
        EXPECT_EQ(script->commands.size(), callsBefore + (c.staysInPlay ? 1 : 0));
    }
}

TEST(BotLink, WhatTheBotWroteReachesEveryObserverLineByLineBeforeTheCallEnds) {
    auto script = std::make_shared<SLinkScript>();
    script->output = "one\n\ntwo";  // an empty line kept, a last line without its feed
    script->cut = true;
    std::vector<std::string> events;
    GameHarness harness({"B.R"}, rules);
    CBot& remote = harness.AddLinkedBot(std::make_unique<CScriptedLink>(script));
    harness.AddBot({"R", TEAM_RED, "red", {}});
    harness.AddObserver(std::make_unique<CCallLog>(events));
    harness.Start();
    events.clear();

    harness.PlayTurn(remote);
    EXPECT_EQ(events, (std::vector<std::string>{"calling " + std::to_string(BOT_TURN), "wrote one", "wrote ", "wrote two",
                                                "wrote " + OutputCutLine(), "called 0"}));
}

}  // namespace
}  // namespace VK
