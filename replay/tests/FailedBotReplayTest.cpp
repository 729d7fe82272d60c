// Recordings of matches in which a sandboxed bot failed for good (its process died, or it
// was killed at its time limit): the file keeps how each call ended, and verify re-simulates
// the match to the same end, with and without shared time. Damaged outcome fields and older
// files are read as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Arena.h"
#include "ReplayToolRun.h"

namespace VK {
namespace {

using TestSupport::Arena;
using TestSupport::Repeat;
using namespace ReplayTests;

struct SFailureCase {
    const char* name;
    std::string hostileScript;
    bool sharedTime;
};

void PrintTo(const SFailureCase& c, std::ostream* out) { *out << c.name; }

// Blue hostile fails as its script says while blue waiter and red observer play on; red
// wins once it has shot the waiter.
void Build(Arena& arena, const SFailureCase& c) {
    arena.WriteConfig(std::string("GameRandom 0\nGameRenderingSpeed 0\n"
                                          "BotSandbox 1\nBotTimeLimit 1000\nGameReplay match.vrp\nGameSharedTime ") +
                                  (c.sharedTime ? "1\n" : "0\n"));
    arena.AddRenderer("R/r.so");
    arena.Write("Ru/x.cfg", TestSupport::RulesWith({{"BulletDamage", 1}, {"BotLife", 3}, {"BotGrenades", 2}}));
    arena.Write("M/m.cfg", "Width 6\nHeight 3\nId 5\nB . . . . .\n. . X . . .\nB . . . . R\n");
    arena.AddBot("B/a.so", "H 512 hostile\n" + c.hostileScript + Repeat("WAIT\n", 10));
    arena.AddBot("B/b.so", "W 512 waiter\n" + Repeat("WAIT\n", 30));
    arena.AddBot("B/c.so", "O 1024 observer\nMOVE 4 2 -1 0\nTALK hello\n" + Repeat("FIRE\n", 20));
}

// The reason in the host's line "bot NAME (FILE) failed with REASON in COMMAND".
std::string ReasonOnStandardError(const std::string& errors) {
    const std::string with = " failed with ";
    const size_t from = errors.find(with);
    if (from == std::string::npos) return {};
    const size_t to = errors.find(" in ", from + with.size());
    return errors.substr(from + with.size(), to - from - with.size());
}

class FailedBotReplay : public ::testing::TestWithParam<SFailureCase> {};

TEST_P(FailedBotReplay, TheFileKeepsTheFailureAndVerifyFindsTheSameMatch) {
    Arena arena;
    Build(arena, GetParam());
    const auto run = arena.Run("", 60);
    ASSERT_EQ(run.exitCode, 0);
    const std::string reason = ReasonOnStandardError(run.errors);
    ASSERT_FALSE(reason.empty()) << run.errors;

    // The failed call says why, and is the hostile bot's last.
    const auto records = ReadRecords(arena.Path() + "/match.vrp");
    const auto& bots = std::get<Replay::SMatchInfo>(records.front()).bots;
    std::vector<const Replay::SBotCall*> hostileCalls;
    for (const auto& record : records)
        if (const auto* call = std::get_if<Replay::SBotCall>(&record); call && bots[call->bot].file == "B/a.so")
            hostileCalls.push_back(call);
    ASSERT_FALSE(hostileCalls.empty());
    EXPECT_EQ(hostileCalls.back()->failure, reason);
    EXPECT_TRUE(hostileCalls.back()->threw);
    EXPECT_EQ(std::count_if(hostileCalls.begin(), hostileCalls.end(), [](auto* c) { return !c->failure.empty(); }), 1);
    if (GetParam().sharedTime) {
        EXPECT_GT(hostileCalls.back()->charge, 0u);
    }

    const auto verify = Tool(arena, {"verify", "match.vrp"});
    EXPECT_EQ(verify.exitCode, 0) << verify.output << verify.errors;
    EXPECT_EQ(verify.output.rfind("IDENTICAL", 0), 0u) << verify.output;
    // The re-simulated host says what the live one said.
    EXPECT_NE(verify.errors.find("failed with " + reason + " in "), std::string::npos) << verify.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedBotReplay,
    ::testing::Values(SFailureCase{"DiesInATurn", "WAIT\nRAISE 9\n", false},
                      SFailureCase{"DiesInATurnUnderSharedTime", "WAIT\nRAISE 9\n", true},
                      SFailureCase{"TimeLimitInATurn", "WAIT\nSLEEP 3000\n", false},
                      SFailureCase{"TimeLimitInATurnUnderSharedTime", "WAIT\nSLEEP 3000\n", true},
                      SFailureCase{"ExitsWhilePlaced", "ON 2 EXIT\n", false},
                      SFailureCase{"DiesWhileJoiningUnderSharedTime", "ON 1 RAISE 9\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed call changed by hand: the re-simulation follows the file's outcome, so a call
// that no longer fails is a different match; outcome fields no file of ours holds are
// damage, and a version 2 file (whose calls only threw) reads as it always did.
TEST(FailedBotRecords, OutcomesAreTakenFromTheFileAndCheckedOnReading) {
    Arena arena;
    Build(arena, {"killed", "WAIT\nRAISE 9\n", true});
    ASSERT_EQ(arena.Run("", 60).exitCode, 0);
    const auto records = ReadRecords(arena.Path() + "/match.vrp");
    const auto failed = std::find_if(records.begin(), records.end(), [](const auto& r) {
        const auto* call = std::get_if<Replay::SBotCall>(&r);
        return call && !call->failure.empty();
    });
    ASSERT_NE(failed, records.end());
    const auto at = static_cast<size_t>(failed - records.begin());
    const auto changed = [&](auto change) {
        auto copy = records;
        change(std::get<Replay::SBotCall>(copy[at]));
        return copy;
    };

    // The bot only threw there: it stays in play, which the next cycle's end contradicts.
    WriteReplay(arena.Path() + "/threw.vrp", changed([](Replay::SBotCall& c) { c.failure.clear(); }));
    const auto threw = Tool(arena, {"verify", "threw.vrp"});
    EXPECT_EQ(threw.exitCode, 1) << threw.output << threw.errors;
    EXPECT_NE(threw.output.find("DIFFERENT: "), std::string::npos) << threw.output;

    const SDamagedReplay cases[] = {
        {"v2-failure.vrp", records, 2, "a call's outcome"},
        {"long-reason.vrp", changed([](Replay::SBotCall& c) { c.failure.assign(257, 'r'); }), 3, "too long"},
        {"forged-line.vrp", changed([](Replay::SBotCall& c) { c.failure = "x\nIDENTICAL: all well"; }), 3,
         "control bytes"},
    };
    for (const SDamagedReplay& c : cases)
        ExpectRefused(arena, c, {{"info"}, {"verify"}, {"export", "--json", "x.json"}});

    // Without the reasons, as a version 2 host wrote it: read, and verified as before (the
    // failure then reads as a throw, after which the bot stays).
    std::vector<Replay::SRecord> old = changed([](Replay::SBotCall& c) { c.failure.clear(); });
    WriteReplay(arena.Path() + "/old.vrp", old, 2);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"info", "old.vrp"}, {"export", "old.vrp", "--json", "old.json"}}) {
        const auto run = Tool(arena, command);
        EXPECT_EQ(run.exitCode, 0) << Words(command) << "\n" << run.output << run.errors;
        EXPECT_EQ(run.errors, "") << Words(command);
    }
    EXPECT_EQ(Tool(arena, {"verify", "old.vrp"}).exitCode, 1);
}

}  // namespace
}  // namespace VK
