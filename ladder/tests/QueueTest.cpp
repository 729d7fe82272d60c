// Uploads, claims, leases and outcomes through CLadder with made-up outcomes and a clock
// the test moves: what is counted, once, and what is refused.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "LadderFixture.h"

namespace VK::Ladder {
namespace {

using nlohmann::json;
using Testing::LadderFixture;

// The one accepted upload sets the baseline: one bot, one version and its qualification match.
// Each refused case must leave all three counts exactly where they were, so `matches` stays at 1
// throughout.
TEST(LadderUpload, RefusalsChangeNothing) {
    LadderFixture f;
    const SPrincipal ada = f.User("ada"), bob = f.User("bob");
    ASSERT_EQ(f.Ladder().Upload(ada, "korvid", LadderFixture::BotFile(1)).status.code, 202);
    // One refusal per row: the uploader, the bot name, the file bytes and the status code
    // expected. `what` names the row in any failure message.
    struct SCase {
        const char* what;
        SPrincipal user;
        std::string bot, bytes;
        int code;
    } cases[] = {
        {"a path as a name", ada, "../etc", LadderFixture::BotFile(2), 400},
        {"a name too long", ada, std::string(33, 'x'), LadderFixture::BotFile(2), 400},
        {"an empty file", ada, "fresh", "", 400},
        {"binary that is no ELF", ada, "fresh", std::string("\x01\x00\x02", 3), 400},
        {"past the size limit", ada, "fresh", std::string(f.Ladder().Settings().uploadLimit + 1, 'a'), 413},
        {"another user's bot", bob, "korvid", LadderFixture::BotFile(3), 403},
    };
    // These counts are taken once, after the accepted upload. A case that wrongly stores a row
    // fails at its own iteration, named by `c.what`, and every later case fails too.
    const int64_t versions = f.Count("SELECT count(*) FROM versions"), bots = f.Count("SELECT count(*) FROM bots");
    for (const SCase& c : cases) {
        EXPECT_EQ(f.Ladder().Upload(c.user, c.bot, c.bytes).status.code, c.code) << c.what;
        EXPECT_EQ(f.Count("SELECT count(*) FROM versions"), versions) << c.what;
        EXPECT_EQ(f.Count("SELECT count(*) FROM bots"), bots) << c.what;
        // A refused upload must not schedule a qualification either. Only the first upload's match
        // may exist.
        EXPECT_EQ(f.Count("SELECT count(*) FROM matches"), 1) << c.what;
    }
}

// Identical bytes uploaded twice under the same name give 202 the first time. The second time
// gives 200, with `existing` set and the first answer's version number. There is still one version
// row and one qualification match.
TEST(LadderUpload, TheSameFileTwiceIsOneVersion) {
    LadderFixture f;
    const SPrincipal ada = f.User("ada");
    const SUploadAnswer first = f.Ladder().Upload(ada, "korvid", LadderFixture::BotFile(1, true));
    const SUploadAnswer again = f.Ladder().Upload(ada, "korvid", LadderFixture::BotFile(1, true));
    EXPECT_EQ(first.status.code, 202);
    EXPECT_EQ(again.status.code, 200);
    EXPECT_TRUE(again.existing);
    EXPECT_EQ(again.version, first.version);
    EXPECT_EQ(f.Count("SELECT count(*) FROM versions"), 1);
    EXPECT_EQ(f.Count("SELECT count(*) FROM matches WHERE kind = 'qualify'"), 1);
    // `BotFile(1, true)` is stored as a version of kind `py`, as this count shows.
    EXPECT_EQ(f.Count("SELECT count(*) FROM versions WHERE kind = 'py'"), 1);
}

// `AddActiveBot` returns the new version's number. Adding version 2 retires version 1.
TEST(LadderQualification, NewVersionRetiresTheOldAndARejectionKeepsIt) {
    LadderFixture f;
    const SPrincipal ada = f.User("ada");
    const SPrincipal worker = f.Worker("w");
    EXPECT_EQ(f.AddActiveBot(ada, "korvid", 1), 1);
    EXPECT_EQ(f.AddActiveBot(ada, "korvid", 2), 2);
    // `Count` returns the query's first column, here the number of the single active version
    // rather than a row count.
    EXPECT_EQ(f.Count("SELECT number FROM versions WHERE status = 'active'"), 2);
    EXPECT_EQ(f.Count("SELECT number FROM versions WHERE status = 'retired'"), 1);

    // The 202 answer means a qualification is queued. The worker claims it as kind `qualify`, with
    // the starter bot on the red side.
    ASSERT_EQ(f.Ladder().Upload(ada, "korvid", LadderFixture::BotFile(3)).status.code, 202);
    const auto job = f.Ladder().Claim(worker);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->kind, "qualify");
    EXPECT_EQ(job->red.sha256, f.Ladder().StarterSha());
    // The outcome starts as a red win, and its `result` is then replaced by a report of the blue
    // file failing with `SIGSEGV`. Version 3 must be rejected with that signal in its reason.
    SSubmission crashed = LadderFixture::Outcome("red");
    crashed.result =
        R"({"bots": [{"file": "./Blue/korvid-1.so", "exit": "failed", "reason": "SIGSEGV", "cycles": 1}]})";
    ASSERT_TRUE(f.Ladder().Submit(worker, job->match, job->lease, crashed).Ok());
    const auto version = json::parse(*f.Ladder().VersionJson("korvid", 3, ada));
    EXPECT_EQ(version["status"], "rejected");
    EXPECT_NE(version["reason"].get<std::string>().find("SIGSEGV"), std::string::npos);
    // A rejected upload leaves version 2 as the active one, unlike an accepted upload, which
    // retires the old version.
    EXPECT_EQ(f.Count("SELECT number FROM versions WHERE status = 'active'"), 2) << "the active version stays";
}

// Two bots qualified; the queue then holds pairs of rated matches.
struct Pairs : ::testing::Test {
    // Members are built in declaration order, so `f` exists before `User` and `Worker` are called
    // on it.
    LadderFixture f;
    SPrincipal ada = f.User("ada"), bob = f.User("bob");
    SPrincipal w1 = f.Worker("w1"), w2 = f.Worker("w2");
    // `SetUp` runs after the members are built. Two active bots are what make the next claims hand
    // out rated matches.
    void SetUp() override {
        f.AddActiveBot(ada, "korvid", 1);
        f.AddActiveBot(bob, "zephrel", 2);
    }
};

// Two claims give the two halves of one pair: the same map and seed, with the sides swapped.
TEST_F(Pairs, APairCountsOnceWhenBothMatchesAreIn) {
    const auto first = f.Ladder().Claim(w1), second = f.Ladder().Claim(w2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->kind, "rated");
    EXPECT_NE(first->match, second->match) << "a leased match is not handed out twice";
    EXPECT_EQ(first->mapName, second->mapName);
    EXPECT_EQ(first->seed, second->seed);
    EXPECT_EQ(first->blue.sha256, second->red.sha256) << "the sides are swapped";
    // Blue wins both halves. With the sides swapped, each bot wins once, so `wins` and `losses`
    // together sum to 2 over the `pair_results` rows.
    EXPECT_TRUE(
        f.Ladder().Submit(w1, first->match, first->lease, LadderFixture::Outcome("blue", "00000000000000a1")).Ok());
    EXPECT_EQ(f.Count("SELECT count(*) FROM pair_results"), 0) << "half a pair counts nothing";
    EXPECT_TRUE(
        f.Ladder().Submit(w2, second->match, second->lease, LadderFixture::Outcome("blue", "00000000000000a2")).Ok());
    // Only now are both halves in, so the pair is counted once.
    EXPECT_EQ(f.Count("SELECT sum(pairs) FROM pair_results"), 1);
    EXPECT_EQ(f.Count("SELECT sum(wins) + sum(losses) FROM pair_results"), 2) << "each side won once";
    // Each of the two versions now has one pair played.
    EXPECT_EQ(f.Count("SELECT count(*) FROM versions WHERE pairs = 1"), 2);

    // Refused afterwards: the same outcome again, and one from a worker that never held it.
    EXPECT_EQ(f.Ladder().Submit(w1, first->match, first->lease, LadderFixture::Outcome("red")).code, 409);
    // `w2` holds a lease, but for the other match. A lease from a different match is refused like
    // any other mismatch, and the pair total stays at 1.
    EXPECT_EQ(f.Ladder().Submit(w2, first->match, second->lease, LadderFixture::Outcome("red")).code, 409);
    EXPECT_EQ(f.Count("SELECT sum(pairs) FROM pair_results"), 1);
}

// `Advance` moves the fixture's clock past `leaseSeconds`. After that, even the holder cannot
// renew.
TEST_F(Pairs, AnExpiredLeaseGoesToAnotherWorkerAndTheLateOutcomeIsRefused) {
    const auto held = f.Ladder().Claim(w1);
    ASSERT_TRUE(held);
    EXPECT_TRUE(f.Ladder().Renew(w1, held->match, held->lease).Ok());
    EXPECT_EQ(f.Ladder().Renew(w2, held->match, held->lease).code, 409) << "not w2's lease";
    f.Advance(f.Ladder().Settings().leaseSeconds + 1);
    EXPECT_EQ(f.Ladder().Renew(w1, held->match, held->lease).code, 409) << "ended";
    // The match whose lease ended is open again, the oldest first.
    const auto retaken = f.Ladder().Claim(w2);
    const auto other = f.Ladder().Claim(w2);
    ASSERT_TRUE(other && retaken);
    EXPECT_EQ(retaken->match, held->match);
    EXPECT_NE(retaken->lease, held->lease);
    // The old holder's late outcome is refused with 409. The new holder's outcome for the same
    // match is accepted.
    EXPECT_EQ(f.Ladder().Submit(w1, held->match, held->lease, LadderFixture::Outcome("blue", "00000000000000b1")).code,
              409);
    EXPECT_TRUE(
        f.Ladder().Submit(w2, retaken->match, retaken->lease, LadderFixture::Outcome("blue", "00000000000000b1")).Ok());
    EXPECT_TRUE(
        f.Ladder().Submit(w2, other->match, other->lease, LadderFixture::Outcome("red", "00000000000000b2")).Ok());
    EXPECT_EQ(f.Count("SELECT sum(pairs) FROM pair_results"), 1);
    // The match was claimed twice, once by each worker, so `attempts` is 2.
    EXPECT_EQ(f.Count("SELECT attempts FROM matches WHERE id = " + std::to_string(held->match)), 2);
}

// A `failed` outcome that names no culprit settles nothing. The same match goes back to the queue
// and is handed to `w1` again before the other half of the pair.
TEST_F(Pairs, AFailureBlamingNobodyIsPlayedAgainAndAFailureWithACulpritCounts) {
    const auto job = f.Ladder().Claim(w1);
    ASSERT_TRUE(job);
    EXPECT_TRUE(f.Ladder().Submit(w1, job->match, job->lease, LadderFixture::Outcome("failed")).Ok());
    EXPECT_EQ(f.Count("SELECT count(*) FROM matches WHERE status = 'settled' AND kind = 'rated'"), 0);
    const auto again = f.Ladder().Claim(w1);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->match, job->match);
    const auto other = f.Ladder().Claim(w2);
    ASSERT_TRUE(other);
    // The red bot took the match down: a loss for red, as a tournament counts it.
    EXPECT_TRUE(f.Ladder().Submit(w1, again->match, again->lease, LadderFixture::Outcome("failed", "", "red")).Ok());
    EXPECT_TRUE(f.Ladder().Submit(w2, other->match, other->lease, LadderFixture::Outcome("tie", "")).Ok());
    EXPECT_EQ(f.Count("SELECT sum(pairs) FROM pair_results"), 1);
    EXPECT_EQ(f.Count("SELECT sum(ties) FROM pair_results"), 1);
}

// With the map fixed to `duel`, the tag submitted depends only on which bot is blue in the first
// claim. At most two tags exist, so at most two distinct orientations occur over four pairs.
TEST(LadderPairs, APairThatRepeatsAnEarlierOneMoveForMoveCountsOnce) {
    SSettings settings = LadderFixture::Small();
    settings.maps = {"duel"};  // a named map: the same map for every pair
    LadderFixture f(settings);
    const SPrincipal ada = f.User("ada"), w = f.Worker("w");
    f.AddActiveBot(ada, "one", 1);
    f.AddActiveBot(ada, "two", 2);
    std::set<std::string> orientations;
    // A pair whose submitted values repeat an earlier pair's is stored with `counted = 0` and
    // `repeats` set. As a result, `pair_results` sums to the number of distinct orientations,
    // while each version's `pairs` still reaches 4.
    for (int pair = 0; pair < 4; ++pair) {
        const auto a = f.Ladder().Claim(w), b = f.Ladder().Claim(w);
        ASSERT_TRUE(a && b);
        // Bots that ignore the seed: every pair with the same sides plays out alike.
        const std::string tag = a->blue.name == "one" ? "d" : "e";
        orientations.insert(tag);
        ASSERT_TRUE(f.Ladder()
                        .Submit(w, a->match, a->lease, LadderFixture::Outcome("blue", "00000000000000" + tag + "1"))
                        .Ok());
        ASSERT_TRUE(
            f.Ladder().Submit(w, b->match, b->lease, LadderFixture::Outcome("red", "00000000000000" + tag + "2")).Ok());
    }
    EXPECT_EQ(f.Count("SELECT sum(pairs) FROM pair_results"), static_cast<int64_t>(orientations.size()));
    EXPECT_EQ(f.Count("SELECT count(*) FROM pairs WHERE counted = 0 AND repeats IS NOT NULL"),
              4 - static_cast<int64_t>(orientations.size()));
    // `min(pairs)` is 4, so every version, counted or repeated, has four pairs played.
    EXPECT_EQ(f.Count("SELECT min(pairs) FROM versions"), 4) << "a repeated pair is still a pair played";
}

// Four pairs where `korvid` wins every match.
TEST_F(Pairs, RatingsFollowTheResultsAndKeepHistory) {
    for (int pair = 0; pair < 4; ++pair) {
        const auto a = f.Ladder().Claim(w1), b = f.Ladder().Claim(w1);
        ASSERT_TRUE(a && b);
        // korvid wins every match it plays.
        const std::string aWinner = a->blue.name == "korvid" ? "blue" : "red";
        const std::string bWinner = b->blue.name == "korvid" ? "blue" : "red";
        const std::string tag = std::to_string(pair);
        ASSERT_TRUE(
            f.Ladder().Submit(w1, a->match, a->lease, LadderFixture::Outcome(aWinner, "000000000000000" + tag)).Ok());
        ASSERT_TRUE(
            f.Ladder().Submit(w1, b->match, b->lease, LadderFixture::Outcome(bWinner, "00000000000000f" + tag)).Ok());
        f.Advance(1);
        // `RefreshRatings` reports true when new results were refitted, and false on an immediate
        // second call.
        EXPECT_TRUE(f.Ladder().RefreshRatings());
        EXPECT_FALSE(f.Ladder().RefreshRatings()) << "nothing settled since";
    }
    // The standings list `korvid` first, with a positive rating, and no longer provisional.
    const auto ladder = json::parse(*f.Ladder().LadderJson());
    ASSERT_EQ(ladder["bots"].size(), 2u);
    EXPECT_EQ(ladder["bots"][0]["bot"], "korvid");
    EXPECT_GT(ladder["bots"][0]["rating"].get<double>(), 0);
    EXPECT_FALSE(ladder["bots"][0]["provisional"].get<bool>());
    // Eight wins out of eight still leave the two intervals overlapping: either rank is possible.
    EXPECT_EQ(ladder["bots"][0]["rankRange"], json({1, 2}));
    EXPECT_EQ(ladder["bots"][1]["rankRange"], json({1, 2}));
    // A `nullopt` viewer is an anonymous reader. The history has one entry per refit, so 4.
    const auto version = json::parse(*f.Ladder().VersionJson("korvid", 1, std::nullopt));
    EXPECT_EQ(version["history"].size(), 4u) << "a point each time it played";
    EXPECT_FALSE(version.contains("sha256")) << "a stranger sees no file hash";
}

// After one pair, suspending `zephrel` leaves `korvid` alone, so `Claim` finds no pair to hand
// out.
TEST_F(Pairs, ASuspendedBotIsNotScheduledAndKeepsItsHistory) {
    const auto a = f.Ladder().Claim(w1), b = f.Ladder().Claim(w1);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(f.Ladder().Submit(w1, a->match, a->lease, LadderFixture::Outcome("blue", "0000000000000001")).Ok());
    ASSERT_TRUE(f.Ladder().Submit(w1, b->match, b->lease, LadderFixture::Outcome("blue", "0000000000000002")).Ok());
    ASSERT_TRUE(f.Ladder().SuspendBot("zephrel", true).Ok());
    EXPECT_FALSE(f.Ladder().Claim(w1)) << "one bot left to play: no pair";
    const auto bot = json::parse(*f.Ladder().BotJson("zephrel", std::nullopt));
    EXPECT_TRUE(bot["suspended"].get<bool>());
    // Three matches: one qualification plus the two halves of the pair.
    EXPECT_EQ(bot["matches"].size(), 3u) << "its qualification and the pair";
    // Lifting the suspension makes rated matches claimable again.
    ASSERT_TRUE(f.Ladder().SuspendBot("zephrel", false).Ok());
    EXPECT_TRUE(f.Ladder().Claim(w1));
}

// The owner of the blue log is whoever owns the bot that the claim put on blue, so the cases below
// are built from the claim rather than fixed.
TEST_F(Pairs, LogsGoToTheirOwnersAndTheSharedReplayHasNoBotLines) {
    const auto a = f.Ladder().Claim(w1);
    ASSERT_TRUE(a);
    ASSERT_TRUE(f.Ladder().Submit(w1, a->match, a->lease, LadderFixture::Outcome("blue", "0000000000000001")).Ok());
    const bool adaBlue = a->blue.name == "korvid";
    const SPrincipal& blueOwner = adaBlue ? ada : bob;
    const SPrincipal& redOwner = adaBlue ? bob : ada;
    const SPrincipal admin = f.User("root", true);
    struct SCase {
        const char* what;
        std::optional<SPrincipal> viewer;
        std::string file;
        int code;
    } cases[] = {
        {"the blue owner, blue log", blueOwner, "log-blue", 200},
        {"the red owner, blue log", redOwner, "log-blue", 403},
        {"nobody, blue log", std::nullopt, "log-blue", 403},
        {"a worker, red log", w1, "log-red", 403},
        {"an admin, red log", admin, "log-red", 200},
        {"nobody, the full replay", std::nullopt, "replay-full", 403},
        {"an unknown file", blueOwner, "../ladder.db", 404},
    };
    for (const SCase& c : cases) {
        const auto answer = f.Ladder().MatchFile(a->match, c.file, c.viewer);
        EXPECT_EQ(answer.status.code, c.code) << c.what << ": " << answer.status.reason;
    }
    // These bytes are the blue log carried by the fixture's made-up outcome.
    EXPECT_EQ(f.Ladder().MatchFile(a->match, "log-blue", blueOwner).bytes, "cycle 1: blue says hi\n");
    // The match details for the red owner link only the red log.
    const auto match = json::parse(*f.Ladder().MatchJson(a->match, redOwner));
    EXPECT_TRUE(match["links"].contains("redLog"));
    EXPECT_FALSE(match["links"].contains("blueLog"));
}

}  // namespace
}  // namespace VK::Ladder
