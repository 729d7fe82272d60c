// Whole-program tests: a real varnok-ladder server on 127.0.0.1 with real workers playing
// real sandboxed matches of real bots.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "Arena.h"
#include "LadderServer.h"
#include "Wire.h"

namespace VK::Ladder {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Testing::LadderServer;
using TestSupport::Program;
using TestSupport::RunningProgram;
using TestSupport::RunProgram;
using TestSupport::SRunResult;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Another user may read `path`, and pass through every folder from `root` down to it.
bool ReadableByOthers(const fs::path& path, const fs::path& root) {
    if ((fs::status(path).permissions() & fs::perms::others_read) == fs::perms::none) return false;
    for (fs::path folder = path.parent_path(); folder != root && folder.has_relative_path();
         folder = folder.parent_path())
        if ((fs::status(folder).permissions() & fs::perms::others_exec) == fs::perms::none) return false;
    return true;
}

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
        RunProgram(Program(REPLAY_PROGRAM, {"verify", ladder.Dir() / "qualification.vkr"})).output;
    EXPECT_TRUE(Has(verified, "IDENTICAL")) << verified;
    const std::string bob = ladder.AddUser("bob");
    EXPECT_EQ(ladder.Call("GET", match + "/logs/blue", bob).status, 403);
    EXPECT_EQ(ladder.Call("GET", match + "/logs/blue", ada).status, 200);

    // The matches above were played under the server's private umask: another user can read
    // nothing it keeps, neither the database nor a match's log or replay.
    // (ladder.cfg is the test's.)
    for (const auto& entry : fs::recursive_directory_iterator(ladder.Data()))
        if (entry.path().filename() != "ladder.cfg") {
            EXPECT_FALSE(ReadableByOthers(entry.path(), ladder.Data())) << entry.path();
        }
}

TEST(LadderWhole, AuthAndLeaseRefusalsOverHttp) {
    LadderServer ladder("LeaseSeconds 2\n");
    ladder.Start(0);
    const std::string ada = ladder.AddUser("ada"), w1 = ladder.AddWorker("w1"), w2 = ladder.AddWorker("w2");
    const std::string gone = ladder.AddUser("gone");
    EXPECT_EQ(ladder.Command({"user", "revoke", "gone"}).exitCode, 0);
    EXPECT_EQ(ladder.Call("POST", "/api/bots/x/versions", "", "x").status, 401);
    EXPECT_EQ(ladder.Call("POST", "/api/bots/x/versions", "wrong", "x").status, 401);
    EXPECT_EQ(ladder.Call("POST", "/api/bots/x/versions", gone, "x").status, 401) << "revoked";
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
    ASSERT_TRUE(ladder.WaitForPairs(30, 900));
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
    RunProgram(
        Program(argv[0], {argv.begin() + 1, argv.end()}).In(ladder.Dir().Path()).Timeout(std::chrono::minutes(15)));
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

// A kill -9 at each point, then a restart: every counted pair counted once, the lost match
// played again. A server that died leaves the outcome with its worker, which hands it in to
// the server started again on the same address (or plays the match again once its lease
// ran out); a worker that died takes its match with it, played again by another; when both
// die, the match is played again too.
TEST(LadderWhole, NothingIsLostOrCountedTwiceAcrossAKill) {
    enum class EKilled { Server, Worker, Both };
    struct SCase {
        const char* point;
        EKilled killed;
    } cases[] = {
        {"settle-pair-before-commit", EKilled::Server},
        {"submit-after-commit", EKilled::Server},
        {"submit-stored", EKilled::Server},
        {"settle-pair-before-commit", EKilled::Both},
        {"worker-playing", EKilled::Worker},
        {"worker-before-submit", EKilled::Worker},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.point) + (c.killed == EKilled::Both ? " and the worker" : ""));
        const bool inServer = c.killed != EKilled::Worker;
        LadderServer ladder("LeaseSeconds 3\n");
        const std::vector<std::string> stop = {std::string("VARNOK_LADDER_TEST_STOP=") + c.point};
        ladder.Start(0, inServer ? stop : std::vector<std::string>{});
        const std::string ada = ladder.AddUser("ada"), token = ladder.AddWorker("w");
        ladder.Upload(ada, "starter", STARTER_BOT);
        ladder.Upload(ada, "waiter", WAIT_BOT);
        RunningProgram& worker = ladder.StartWorker(token, inServer ? std::vector<std::string>{} : stop);
        const SRunResult end = inServer ? ladder.WaitForServerEnd() : worker.Finish();
        ASSERT_FALSE(end.timedOut) << "never reached the point";
        EXPECT_EQ(end.signal, SIGKILL);
        EXPECT_TRUE(Has(end.errors, std::string("test stop at ") + c.point)) << end.errors;
        if (c.killed == EKilled::Both) {
            worker.Signal(SIGKILL);
            worker.Finish();
        }
        if (inServer) ladder.Start(0);
        if (c.killed != EKilled::Server) ladder.StartWorker(token);
        ASSERT_TRUE(ladder.WaitForPairs(3, 600));
        // The match a dead worker took with it comes back when its lease runs out, which on a
        // busy machine can be after other pairs settled.
        if (c.killed != EKilled::Server) {
            EXPECT_TRUE(ladder.WaitForCount("SELECT count(*) FROM matches WHERE status = 'settled' AND attempts >= 2",
                                            1, 600));
        }
        // The workers play on: each comparison is one statement, so one snapshot of the database.
        EXPECT_EQ(ladder.Count("SELECT (SELECT coalesce(sum(pairs), 0) FROM pair_results) - "
                               "(SELECT count(*) FROM pairs WHERE counted = 1)"),
                  0);
        EXPECT_EQ(ladder.Count("SELECT (SELECT coalesce(sum(wins + ties + losses), 0) FROM side_results) - "
                               "2 * (SELECT count(*) FROM pairs WHERE counted = 1)"),
                  0);
        EXPECT_EQ(ladder.Count("SELECT count(*) FROM pairs p WHERE settled = 1 AND "
                               "(SELECT count(*) FROM matches m WHERE m.pair = p.id AND m.status = 'settled') != 2"),
                  0);
        EXPECT_EQ(ladder.Count("SELECT (SELECT sum(pairs) FROM versions WHERE status = 'active') - "
                               "2 * (SELECT count(*) FROM pairs WHERE settled = 1)"),
                  0);
        EXPECT_EQ(ladder.Count("SELECT count(*) FROM versions WHERE status = 'active'"), 2);
    }
}

// A server killed after storing an upload's file, before or after its row: nothing half
// stored, and the same upload after the restart is version 1.
TEST(LadderWhole, AnUploadCutOffByAKillLeavesNoVersion) {
    for (const char* point : {"upload-stored", "upload-before-commit"}) {
        SCOPED_TRACE(point);
        LadderServer ladder;
        ladder.Start(0, {std::string("VARNOK_LADDER_TEST_STOP=") + point});
        const std::string ada = ladder.AddUser("ada");
        const SHttpAnswer cut =
            ladder.Call("POST", "/api/bots/korvid/versions", ada, TestSupport::ReadFile(STARTER_BOT));
        EXPECT_EQ(cut.status, 0) << "no answer from a killed server";
        EXPECT_EQ(ladder.WaitForServerEnd().signal, SIGKILL);
        ladder.Start(0);
        EXPECT_EQ(ladder.Count("SELECT count(*) FROM versions"), 0);
        EXPECT_EQ(ladder.Count("SELECT count(*) FROM matches"), 0);
        EXPECT_EQ(ladder.Upload(ada, "korvid", STARTER_BOT), 1);
        EXPECT_EQ(ladder.Count("SELECT count(*) FROM versions"), 1);
    }
}

// Every file under the data folder's blobs, with its size.
std::map<std::string, uintmax_t> Blobs(const std::string& data) {
    std::map<std::string, uintmax_t> files;
    for (const auto& entry : fs::recursive_directory_iterator(data + "/blobs"))
        if (entry.is_regular_file()) files[entry.path().filename()] = entry.file_size();
    return files;
}

// Sends the head of a request and part of its body, then hangs up.
void CutRequest(const std::string& url, const std::string& head, const std::string& part) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(url.substr(url.rfind(':') + 1))));
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string bytes = head + part;
    EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// A disk that takes no more (the server's files bounded by RLIMIT_FSIZE: a write past it
// fails, with "File too large") and an upload whose body never arrives whole: each is
// refused or dropped, nothing of it is kept, and the ladder goes on with its next upload.
TEST(LadderWhole, AFullDiskOrACutUploadKeepsNothingAndTheLadderGoesOn) {
    constexpr size_t fileLimit = 4 << 20;
    LadderServer ladder;
    ladder.Start(1, {}, fileLimit);
    const std::string ada = ladder.AddUser("ada");
    const auto before = Blobs(ladder.Data());

    std::string large = "# a bot with a long comment\n";
    while (large.size() <= fileLimit + (1 << 20)) large += "# " + std::string(77, 'x') + "\n";
    large += TestSupport::ReadFile(STARTER_PY);
    const SHttpAnswer full = ladder.Call("POST", "/api/bots/large/versions", ada, large);
    EXPECT_EQ(full.status, 507) << full.body;
    EXPECT_TRUE(Has(full.body, "File too large")) << full.body;

    const std::string body = TestSupport::ReadFile(STARTER_PY);
    CutRequest(ladder.Url(),
               "POST /api/bots/cut/versions HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + ada +
                   "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n",
               body.substr(0, body.size() / 2));

    EXPECT_EQ(ladder.Count("SELECT count(*) FROM bots"), 0);
    EXPECT_EQ(ladder.Count("SELECT count(*) FROM versions"), 0);
    EXPECT_EQ(Blobs(ladder.Data()), before) << "no file of either, whole or in part";

    // The ladder goes on: the next uploads qualify and play.
    EXPECT_EQ(ladder.WaitForVerdict("cut", ladder.Upload(ada, "cut", STARTER_PY))["status"], "active");
    EXPECT_EQ(ladder.WaitForVerdict("starter", ladder.Upload(ada, "starter", STARTER_BOT))["status"], "active");
    EXPECT_TRUE(ladder.WaitForPairs(1, 300));
    EXPECT_EQ(ladder.Count("SELECT count(*) FROM pragma_integrity_check WHERE integrity_check != 'ok'"), 0);
    EXPECT_EQ(ladder.Count("SELECT count(*) FROM users WHERE name = 'ada'"), 1) << "nothing stored before was lost";
}
}  // namespace
}  // namespace VK::Ladder
