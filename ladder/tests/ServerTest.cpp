// Whole-program tests: a real varnok-ladder server on 127.0.0.1 with real workers playing
// real sandboxed matches of real bots.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "Arena.h"
#include "LadderServer.h"
#include "Wire.h"

namespace VK::Ladder {
namespace {

using nlohmann::json;
using Testing::LadderProcess;
using Testing::LadderServer;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(LadderWhole, UploadVerdictsWithTheirReasons) {
    LadderServer ladder;
    ladder.Start(2);
    const std::string ada = ladder.AddUser("ada");
    ladder.Dir().Write("broken.so", std::string("\x7f"
                                                "ELF") +
                                        "not really a library");
    struct SCase {
        const char* bot;
        std::string file;
        std::string status, reasonHas;
    } cases[] = {
        {"good_so", STARTER_BOT, "active", ""},
        {"good_py", STARTER_PY, "active", ""},
        {"broken", ladder.Dir() / "broken.so", "rejected", "load"},
        {"crasher", CRASH_BOT, "rejected", "SIGSEGV"},
        {"hanger", HANG_BOT, "rejected", "time limit"},
    };
    std::map<std::string, int64_t> versions;
    for (const SCase& c : cases) versions[c.bot] = ladder.Upload(ada, c.bot, c.file);
    EXPECT_EQ(ladder.Upload(ada, "good_so", STARTER_BOT), versions["good_so"]) << "the same file twice is one version";
    for (const SCase& c : cases) {
        const json verdict = ladder.WaitForVerdict(c.bot, versions[c.bot]);
        EXPECT_EQ(verdict.value("status", ""), c.status) << c.bot << ": " << verdict.dump();
        EXPECT_TRUE(Has(verdict.value("reason", ""), c.reasonHas)) << c.bot << ": " << verdict.dump();
    }
    EXPECT_EQ(ladder.Count("SELECT count(*) FROM versions"), 5);

    // The good version's qualification: its replay verifies, its log is its owner's.
    const json good = ladder.WaitForVerdict("good_so", versions["good_so"]);
    const std::string match = "/api/matches/" + std::to_string(good["qualification"].get<int64_t>());
    const json details = ladder.Json(match, ada);
    EXPECT_EQ(details["red"]["bot"], "starter");
    EXPECT_TRUE(details["links"].contains("blueLog")) << details.dump();
    const SHttpAnswer replay = ladder.Call("GET", match + "/replay");
    ASSERT_EQ(replay.status, 200);
    ladder.Dir().Write("qualification.vkr", replay.body);
    const std::string verified =
        Testing::RunToEnd({REPLAY_PROGRAM, "verify", ladder.Dir() / "qualification.vkr"}, ladder.Dir().Path());
    EXPECT_TRUE(Has(verified, "IDENTICAL")) << verified;
    const std::string bob = ladder.AddUser("bob");
    EXPECT_EQ(ladder.Call("GET", match + "/logs/blue", bob).status, 403);
    EXPECT_EQ(ladder.Call("GET", match + "/logs/blue", ada).status, 200);
}

TEST(LadderWhole, AuthAndLeaseRefusalsOverHttp) {
    LadderServer ladder("LeaseSeconds 2\n");
    ladder.Start(0);
    const std::string ada = ladder.AddUser("ada"), w1 = ladder.AddWorker("w1"), w2 = ladder.AddWorker("w2");
    EXPECT_EQ(ladder.Call("POST", "/api/bots/x/versions", "", "x").status, 401);
    EXPECT_EQ(ladder.Call("POST", "/api/bots/x/versions", "wrong", "x").status, 401);
    EXPECT_EQ(ladder.Call("POST", "/api/worker/claim", ada).status, 403);
    ladder.Upload(ada, "one", STARTER_BOT);
    ladder.Upload(ada, "two", WAIT_BOT);

    auto claim = [&](const std::string& token) {
        const SHttpAnswer answer = ladder.Call("POST", "/api/worker/claim", token);
        std::string error;
        auto job = ParseJob(answer.body, error);
        EXPECT_TRUE(job) << answer.status << " " << answer.body;
        return *job;
    };
    auto submit = [&](const std::string& token, const SJob& job) {
        SSubmission s;
        s.outcome.result = Tournament::EResult::Blue;
        s.result = R"({"bots": [{"file": "./Blue/x-1.so", "exit": "alive", "cycles": 3, "failures": 0}]})";
        return ladder
            .Call("POST", "/api/worker/matches/" + std::to_string(job.match) + "/outcome", token,
                  SubmissionJson(job.lease, s))
            .status;
    };
    const SJob first = claim(w1), second = claim(w1);
    EXPECT_EQ(submit(w2, first), 409) << "a match it does not hold";
    SJob forged = first;
    forged.lease = second.lease;
    EXPECT_EQ(submit(w1, forged), 409) << "another match's lease";
    EXPECT_EQ(submit(w1, first), 200);
    EXPECT_EQ(submit(w1, first), 409) << "twice";
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(submit(w1, second), 409) << "after its lease";
    const SJob retaken = claim(w2);
    EXPECT_EQ(retaken.match, second.match);
    EXPECT_EQ(submit(w2, retaken), 200);
    EXPECT_EQ(ladder.Count("SELECT count(*) FROM matches WHERE status = 'settled'"), 2);
    EXPECT_EQ(ladder.Count("SELECT count(*) FROM versions WHERE status = 'active'"), 2);
}

TEST(LadderWhole, GreedyRequestsAreRefusedEarly) {
    LadderServer ladder;
    ladder.Start(0);
    const std::string ada = ladder.AddUser("ada");
    // A body past the route's limit is refused from its Content-Length, before it is sent.
    CHttpClient client("127.0.0.1", ladder.Url().substr(ladder.Url().rfind(':') + 1), 30);
    const SHttpAnswer large = client.Request("POST", "/api/session", std::string(100 << 10, 'x'));
    EXPECT_EQ(large.status, 413) << large.body;
    const SHttpAnswer header = client.Request("GET", "/api/ladder", "", {{"X-Padding", std::string(20 << 10, 'x')}});
    EXPECT_EQ(header.status, 431) << header.body;
    EXPECT_EQ(ladder.Call("GET", "/api/ladder").status, 200) << "the server goes on";
}

TEST(LadderWhole, FourBotsRankAsARoundRobinOnTheSameMapsAndSeeds) {
    LadderServer ladder("Seeds 1-5\n");
    ladder.Start(2);
    const std::string ada = ladder.AddUser("ada");
    const std::map<std::string, std::string> bots = {
        {"ninja", SAMPLE_BOT}, {"starter", STARTER_BOT}, {"pystarter", STARTER_PY}, {"waiter", WAIT_BOT}};
    for (const auto& [name, file] : bots) ladder.Upload(ada, name, file);
    ASSERT_TRUE(ladder.WaitForPairs(30, 900)) << ladder.Server().Errors();
    // The ratings of the settled pairs, refitted by the server.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::map<std::string, double> ladderRating;
    const json standings = ladder.Json("/api/ladder");
    for (const json& row : standings["bots"]) ladderRating[row["bot"].get<std::string>()] = row["rating"].get<double>();
    ASSERT_EQ(ladderRating.size(), 4u) << standings.dump();

    std::vector<std::string> argv = {TOURNAMENT_PROGRAM, "round-robin"};
    for (const auto& [name, file] : bots) {
        const std::string copy = ladder.Dir() / (name + (Has(file, ".py") ? ".py" : ".so"));
        ladder.Dir().Write(name + (Has(file, ".py") ? ".py" : ".so"), TestSupport::ReadFile(file));
        argv.push_back(copy);
    }
    for (const char* option : {"--maps", "gen:16x12", "--seeds", "1-5", "--cycle-limit", "150", "--jobs", "2", "--out"})
        argv.push_back(option);
    argv.push_back(ladder.Dir() / "round-robin");
    Testing::RunToEnd(argv, ladder.Dir().Path(), 900);
    const json summary = json::parse(TestSupport::ReadFile(ladder.Dir() / "round-robin/summary.json"), nullptr, false);
    ASSERT_TRUE(summary.is_object());
    struct SRated {
        double rating, low, high;
    };
    std::map<std::string, SRated> tournament;
    for (const json& entrant : summary["entrants"])
        tournament[entrant["name"].get<std::string>()] = {
            entrant["rating"].get<double>(), entrant["rating_low"].get<double>(), entrant["rating_high"].get<double>()};
    // Wherever the round robin is sure of an order, the ladder has the same.
    int sure = 0;
    for (const auto& [a, ra] : tournament)
        for (const auto& [b, rb] : tournament) {
            if (!(ra.low > rb.high)) continue;
            ++sure;
            EXPECT_GT(ladderRating[a], ladderRating[b]) << a << " over " << b;
        }
    EXPECT_GE(sure, 3) << summary.dump();
}

// A kill -9 at each point, then a restart: every counted pair counted once, the lost match played again.
TEST(LadderWhole, NothingIsLostOrCountedTwiceAcrossAKill) {
    struct SCase {
        const char* point;
        bool inServer;
    } cases[] = {
        {"settle-pair-before-commit", true}, {"submit-after-commit", true},   {"submit-stored", true},
        {"worker-playing", false},           {"worker-before-submit", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.point);
        LadderServer ladder("LeaseSeconds 3\n");
        const std::string stop = std::string("VARNOK_LADDER_TEST_STOP=") + c.point;
        ladder.Start(0, c.inServer ? std::vector<std::string>{stop} : std::vector<std::string>{});
        const std::string ada = ladder.AddUser("ada"), token = ladder.AddWorker("w");
        ladder.Upload(ada, "starter", STARTER_BOT);
        ladder.Upload(ada, "waiter", WAIT_BOT);
        auto worker =
            ladder.StartWorker(token, c.inServer ? std::vector<std::string>{} : std::vector<std::string>{stop});
        LadderProcess& victim = c.inServer ? ladder.Server() : *worker;
        ASSERT_NE(victim.Wait(600), -2) << "never reached the point";
        EXPECT_TRUE(Has(victim.Errors(), std::string("test stop at ") + c.point)) << victim.Errors();
        if (c.inServer) ladder.Start(0);
        worker = ladder.StartWorker(token);
        ASSERT_TRUE(ladder.WaitForPairs(3, 600)) << ladder.Server().Errors() << worker->Errors();
        worker->Kill();
        EXPECT_EQ(ladder.Count("SELECT coalesce(sum(pairs), 0) FROM pair_results"),
                  ladder.Count("SELECT count(*) FROM pairs WHERE counted = 1"));
        EXPECT_EQ(ladder.Count("SELECT count(*) FROM pairs p WHERE settled = 1 AND "
                               "(SELECT count(*) FROM matches m WHERE m.pair = p.id AND m.status = 'settled') != 2"),
                  0);
        EXPECT_EQ(ladder.Count("SELECT sum(pairs) FROM versions WHERE status = 'active'"),
                  2 * ladder.Count("SELECT count(*) FROM pairs WHERE settled = 1"));
        EXPECT_EQ(ladder.Count("SELECT count(*) FROM versions WHERE status = 'active'"), 2);
        // A worker that died took its match with it: the match was played again under a second
        // lease. (A server that died left the outcome with its worker, which handed it in again.)
        if (!c.inServer) {
            EXPECT_GE(ladder.Count("SELECT max(attempts) FROM matches WHERE status = 'settled'"), 2);
        }
    }
}

}  // namespace
}  // namespace VK::Ladder

namespace VK::Ladder {
namespace {

// A server killed after storing an upload's file but before its row: nothing half stored,
// and the same upload after the restart is version 1.
TEST(LadderWhole, AnUploadCutOffByAKillLeavesNoVersion) {
    LadderServer ladder;
    ladder.Start(0, {"VARNOK_LADDER_TEST_STOP=upload-before-commit"});
    const std::string ada = ladder.AddUser("ada");
    const SHttpAnswer cut = ladder.Call("POST", "/api/bots/korvid/versions", ada, TestSupport::ReadFile(STARTER_BOT));
    EXPECT_EQ(cut.status, 0) << "no answer from a killed server";
    ASSERT_NE(ladder.Server().Wait(30), -2);
    ladder.Start(0);
    EXPECT_EQ(ladder.Count("SELECT count(*) FROM versions"), 0);
    EXPECT_EQ(ladder.Count("SELECT count(*) FROM matches"), 0);
    EXPECT_EQ(ladder.Upload(ada, "korvid", STARTER_BOT), 1);
    EXPECT_EQ(ladder.Count("SELECT count(*) FROM versions"), 1);
}

}  // namespace
}  // namespace VK::Ladder
