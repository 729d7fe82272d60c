// The calls of a helper: the record and cells in the shared memory, each call handed over
// and its answer awaited within the time limit, and what the process may do in between.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>

#include "SandboxChannel.h"
#include "sandbox/channel/HandOver.h"
#include "sandbox/channel/SharedCall.h"

namespace VK::Sandbox {

namespace {

// While it sleeps, the host looks this often whether the bot's process has died.
constexpr int64_t deathCheckNs = 1000000;

int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

}  // namespace

SExchange& CSandboxChannel::Record() { return shared->record; }

int32_t* CSandboxChannel::Cells(size_t count) {
    const size_t bytes = count * sizeof(int32_t);
    if (bytes <= cellBytes && cells) return cells;
    return NewCells(bytes) ? cells : nullptr;
}

EBotCallOutcome CSandboxChannel::Call(bool withCells) {
    if (failed) return EBotCallOutcome::failed;
    shared->withCells = withCells && cells ? 1 : 0;
    shared->cellBytes = cellBytes;
    shared->outcome = noOutcome;
    PostCall(*shared, CALL_PENDING);
    // A stopped helper waiting on the word looks at it again when it continues.
    if (stopped) Resume();
    WakeHelper(*shared);
    // What it ran since its answer took CPU from the bots called meanwhile: its own call pays.
    // Read while the helper wakes up (the little it has run of this call is in the slack).
    const int64_t chargedNs = betweenCalls.Calling(probed ? probe.CpuNs() : -1);
    chargedMs = static_cast<uint32_t>(std::min<int64_t>((chargedNs + 999999) / 1000000, UINT32_MAX));
    const int64_t budgetNs = int64_t{timeLimitMs} * 1000000 - chargedNs;
    if (budgetNs <= 0) {
        Fail("time limit");
        return EBotCallOutcome::failed;
    }
    if (!AwaitAnswer(CALL_PENDING, budgetNs)) return EBotCallOutcome::failed;
    AfterAnswer();
    const EBotCallOutcome outcome = AnsweredOutcome(shared->outcome);
    if (outcome == EBotCallOutcome::failed) Fail("memory limit");
    return outcome;
}

bool CSandboxChannel::AwaitAnswer(uint32_t handedOver, int64_t budgetNs) {
    if (SpinForAnswer(*shared, handedOver)) return true;
    const int64_t deadline = NowNs() + budgetNs;
    AnnounceSleep(*shared);
    bool answered = false;
    for (;;) {
        if (Answered(*shared, handedOver)) {
            answered = true;
            break;
        }
        if (ChildEnded()) {
            FailAsEnded();
            break;
        }
        const int64_t left = deadline - NowNs();
        if (left <= 0) {
            KillAndReap();
            Fail("time limit");
            break;
        }
        SleepForAnswer(*shared, handedOver, std::min(left, deathCheckNs));
    }
    EndSleep(*shared);
    return answered;
}

void CSandboxChannel::AfterAnswer() {
    if (betweenCalls.StopAfterAnswer(probed ? probe.Threads() : 0)) Pause();
    // Read once it is stopped: what its threads ran until the stop took hold is in the slack.
    betweenCalls.Answered(probed ? probe.CpuNs() : -1);
}

void CSandboxChannel::Pause() {
    if (pid > 0 && !reaped && kill(pid, SIGSTOP) == 0) stopped = true;
}

void CSandboxChannel::Resume() {
    if (pid > 0 && !reaped) kill(pid, SIGCONT);
    stopped = false;
}

}  // namespace VK::Sandbox
