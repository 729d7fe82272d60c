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
// After an answer the host waits at most this long for a helper on another CPU to be back in
// its wait (it gets there within a microsecond or two unless it is preempted), or lets one
// beside it run for at most about this long. What it runs meanwhile is not charged when it is
// back within twice the shorter time.
constexpr int64_t settleNs = 10000;
constexpr int64_t settleBesideNs = 50000;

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
    // What it ran since its answer took CPU from the bots called meanwhile: its own call pays.
    // A helper that was back in its wait and has slept since ran nothing; one that was not is
    // measured by its clock, read before it can start on this call.
    int64_t cpuNs = -1;
    int64_t ofThisCallNs = 0;
    if (betweenCalls.LeftRunning() && !parked) cpuNs = ReadCpu();
    const int64_t postedAt = NowNs();
    PostCall(*shared, CALL_PENDING);
    // A stopped helper waiting on the word looks at it again when it continues; the stop took
    // it off the host's word, if it was parked there.
    const bool wasStopped = stopped;
    if (stopped) Resume();
    bool sleptThrough = false;
    if (parked) {
        parked = false;
        sleptThrough = WakeParked(parking);
        if (!sleptThrough) {
            // Something woke it in between (a signal), and it ran: it may be on this call already.
            cpuNs = ReadCpu();
            ofThisCallNs = NowNs() - postedAt;
        }
    }
    if (!sleptThrough || wasStopped) WakeHelper(*shared);
    const int64_t chargedNs =
        sleptThrough ? betweenCalls.CallingAfterSleep() : betweenCalls.Calling(cpuNs, ofThisCallNs);
    // Whole milliseconds, none less than it ran.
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
    const int64_t start = NowNs();
    const int64_t deadlineNs = start + budgetNs;
    // A process that died cannot answer: looked for after every millisecond of waiting, not
    // before the first sleep, which most answers end.
    int64_t nextDeathCheck = start + deathCheckNs;
    AnnounceSleep(*shared);
    bool answered = false;
    for (;;) {
        if (Answered(*shared, handedOver)) {
            answered = true;
            break;
        }
        const int64_t now = NowNs();
        if (now >= nextDeathCheck) {
            if (ChildEnded()) {
                FailAsEnded();
                break;
            }
            nextDeathCheck = now + deathCheckNs;
        }
        if (now >= deadlineNs) {
            if (ChildEnded()) {
                FailAsEnded();
            } else {
                KillAndReap();
                Fail("time limit");
            }
            break;
        }
        SleepForAnswer(*shared, handedOver, std::min(deadlineNs, nextDeathCheck) - now);
    }
    EndSleep(*shared);
    return answered;
}

void CSandboxChannel::AfterAnswer() {
    // Parked, it runs nothing until its next call unless something wakes it, which the host
    // sees then, and its clock (which the kernel brings up to date as a process leaves the CPU)
    // holds all it ran. Its clock is read first, which most helpers need to get back into
    // their wait.
    const bool mayRun = !betweenCalls.AlwaysStopped();
    const int64_t cpuBefore = mayRun ? ReadCpu() : -1;
    bool parkedAtOnce = false;
    bool parkedSoon = false;
    if (mayRun) {
        parked = parkedAtOnce = ParkHelper(*shared, parking);
        if (!parked) {
            const int64_t withinNs = HelperBesideHost(*shared) ? settleBesideNs : settleNs;
            const int64_t start = NowNs();
            parked = ParkHelperOnceBack(*shared, parking, withinNs);
            // The host itself may have been held up meanwhile (preempted, or its yield lasted):
            // the helper could then have run for much longer than its way back takes. The bound
            // is the same beside the host or not, since the helper names its CPU itself.
            parkedSoon = parked && NowNs() - start <= 2 * settleNs;
        }
    }
    // Counted once it is parked: a thread it made before then is counted, and a process whose
    // one thread is parked makes none. Counted first, a thread made just after the count could
    // be the one parked while another ran on unseen.
    if (betweenCalls.StopAfterAnswer(probed ? probe.Threads() : 0)) {
        Pause();
        return;
    }
    if (!parked || parkedAtOnce) {
        betweenCalls.Answered(cpuBefore);
        return;
    }
    // Back in its wait soon after, it was on its way back (a helper preempted after its answer
    // takes a while): that is not charged. Back later, it pays for all it ran since the first
    // reading.
    const int64_t cpuParked = ReadCpu();
    const bool measured = cpuBefore >= 0 && cpuParked >= 0;
    betweenCalls.Answered(cpuParked, parkedSoon || !measured ? 0 : cpuParked - cpuBefore);
}

void CSandboxChannel::WakeToEnd() {
    if (parked) WakeParked(parking);
    parked = false;
    WakeHelper(*shared);
}

int64_t CSandboxChannel::ReadCpu() const { return probed ? probe.CpuNs() : -1; }

void CSandboxChannel::Pause() {
    if (pid > 0 && !reaped && kill(pid, SIGSTOP) == 0) stopped = true;
}

void CSandboxChannel::Resume() {
    if (pid > 0 && !reaped) kill(pid, SIGCONT);
    stopped = false;
}

}  // namespace VK::Sandbox
