/*
 * Builds a CLadder on a temporary folder whose clock reads the fixture's own `now`, so a test
 * moves time by hand with Advance and no real waiting happens. Helpers register users and workers,
 * make bot files and fabricated match submissions that no real match produced. AddActiveBot chains
 * upload, claim and submit to carry one version through qualification. Reopen drops the ladder and
 * builds another on the same folder and settings, and Count reads one number from its database
 * while holding the ladder's lock.
 */
#include "LadderFixture.h"

#include <stdexcept>

namespace VK::Ladder::Testing {

// Reopen runs here, so a constructed fixture always holds an open ladder.
LadderFixture::LadderFixture(SSettings settings) : settings(settings) { Reopen(); }

SSettings LadderFixture::Small() {
    SSettings settings;
    settings.maps = {"gen:16x12"};
    settings.placementPairs = 2;
    settings.leaseSeconds = 60;
    return settings;
}

void LadderFixture::Reopen() {
    // The old ladder is destroyed before the new one is built on the same folder, so the two never
    // exist at once.
    ladder.reset();
    // The lambda captures `this` and reads `now` on every call, so Advance reaches the open ladder
    // without a reopen.
    ladder = std::make_unique<CLadder>(dir.Path(), ARENA_DIR, settings, [this] { return now; });
}

SPrincipal LadderFixture::User(const std::string& name, bool admin) {
    std::string error;
    const auto token = ladder->AddUser(name, admin, error);
    // An empty token means AddUser refused; its error text becomes the exception.
    if (!token) throw std::runtime_error(error);
    // Dereferenced unchecked: a token just issued by AddUser is taken to authenticate.
    return *ladder->Authenticate(*token);
}

SPrincipal LadderFixture::Worker(const std::string& name) {
    std::string error;
    const auto token = ladder->AddWorker(name, error);
    if (!token) throw std::runtime_error(error);
    return *ladder->Authenticate(*token);
}

std::string LadderFixture::BotFile(int seed, bool python) {
    if (python) return "def update(x):\n    return " + std::to_string(seed) + "\n";
    return std::string(
               "\x7f"
               "ELF") +
           std::string(8, '\x02') + "bot " + std::to_string(seed);
}

SSubmission LadderFixture::Outcome(const std::string& result, const std::string& fingerprint,
                                   const std::string& culprit) {
    SSubmission s;
    // Any text but the three names, "failed" among them, falls through to Failed; the culprit
    // likewise falls through to None.
    s.outcome.result = result == "blue"  ? Tournament::EResult::Blue
                       : result == "red" ? Tournament::EResult::Red
                       : result == "tie" ? Tournament::EResult::Tie
                                         : Tournament::EResult::Failed;
    s.outcome.culprit = culprit == "blue"  ? Tournament::ESide::Blue
                        : culprit == "red" ? Tournament::ESide::Red
                                           : Tournament::ESide::None;
    // Only a failed outcome gets a failure text; the others leave it empty.
    if (s.outcome.result == Tournament::EResult::Failed) s.outcome.failure = "made up";
    s.outcome.fingerprint = fingerprint;
    s.outcome.cycles = 10;
    // A loaded blue bot that stayed: what qualifies a version.
    s.result = R"({"bots": [{"file": "./Blue/x-1.so", "exit": "alive", "reason": null, "cycles": 10, "failures": 0}]})";
    s.blueLog = "cycle 1: blue says hi\n";
    s.redLog = "cycle 1: red says hi\n";
    return s;
}

int64_t LadderFixture::AddActiveBot(const SPrincipal& owner, const std::string& bot, int seed) {
    const SUploadAnswer answer = ladder->Upload(owner, bot, BotFile(seed));
    if (!answer.status.Ok()) throw std::runtime_error(answer.status.reason);
    const SPrincipal worker = Worker("qualifier-" + bot + "-" + std::to_string(seed));
    // The fresh worker claims the qualification job the upload queued; no job, or a job of another
    // kind, throws.
    const auto job = ladder->Claim(worker);
    if (!job || job->kind != "qualify") throw std::runtime_error("no qualification to play");
    // Outcome("blue") is a blue win whose result lists the blue bot alive with no failures, which
    // qualifies the version.
    const SStatus status = ladder->Submit(worker, job->match, job->lease, Outcome("blue"));
    if (!status.Ok()) throw std::runtime_error(status.reason);
    return answer.version;
}

int64_t LadderFixture::Count(const std::string& sql) {
    std::lock_guard hold(ladder->Lock());
    CStatement statement = ladder->Database().Prepare(sql);
    // -1 when the query yields no row, so it is never mistaken for a count of zero.
    if (!statement.Step()) return -1;
    return statement.Int(0);
}

}  // namespace VK::Ladder::Testing
