// A ladder in a temporary folder with a clock the test moves, users and a worker, and
// outcomes made up by the test: the queue, lease and rating logic without sockets or matches.
#pragma once

#include <memory>
#include <string>

#include "Ladder.h"
#include "TempDir.h"

namespace VK::Ladder::Testing {

class LadderFixture {
public:
    explicit LadderFixture(SSettings settings = Small());
    static SSettings Small();

    CLadder& Ladder() { return *ladder; }
    void Advance(double seconds) { now += seconds; }
    // Reopens the ladder on the same folder, as a restart does.
    void Reopen();

    SPrincipal User(const std::string& name, bool admin = false);
    SPrincipal Worker(const std::string& name);
    // A distinct file for a bot ("ELF" plus the seed, or a Python text).
    static std::string BotFile(int seed, bool python = false);
    // Uploads and qualifies a version; its number.
    int64_t AddActiveBot(const SPrincipal& owner, const std::string& bot, int seed);
    // A submission of the given result ("blue", "red", "tie", "failed") with a fingerprint.
    static SSubmission Outcome(const std::string& result, const std::string& fingerprint = "",
                               const std::string& culprit = "none");

    int64_t Count(const std::string& sql);

private:
    TestSupport::TempDir dir{"ladder-unit"};
    double now = 1'000'000;
    SSettings settings;
    std::unique_ptr<CLadder> ladder;
};

}  // namespace VK::Ladder::Testing
