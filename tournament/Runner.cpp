/*
 * Plays a plan's unplayed matches on `jobs` worker threads and shows progress until the queue runs
 * out or the SPRT decides. RunLocally first records the outcomes already on disk and queues the
 * rest. Each worker takes the next index under the lock, plays it without the lock and records the
 * outcome. In A/B mode, recording also feeds the pair ledger, whose counted pentanomial decides
 * the stop. The main thread waits on `changed` to redraw the progress line, and after joining the
 * workers it rewrites each outcome file that differs from what was recorded.
 */
#include "Runner.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "Report.h"

namespace VK::Tournament {

namespace {

using Clock = std::chrono::steady_clock;

// Shared between the workers and the progress loop; guarded by `lock`.
struct SRunState {
    std::mutex lock;
    std::condition_variable changed;
    // Match indices still to play, in plan order; `next` is the position of the next one to hand
    // out.
    std::vector<int64_t> queue;
    size_t next = 0;
    // Matches being played right now; the main loop ends only at zero, so a stop still waits for
    // the matches already under way.
    int running = 0;
    bool stop = false;
    std::vector<std::optional<SOutcome>> outcomes;
    // `done` includes resumed outcomes; `playedNow` counts only this run's and drives the rate.
    int64_t done = 0, failed = 0, playedNow = 0;
    CPairLedger ledger;  // ab: finished pairs as they come; Counted() is what the SPRT sees
    // Tallies every match with points, including those whose pair is unfinished or left out by the
    // ledger.
    SResults firstEntrant;
};

std::optional<double> FirstEntrantPoints(const SPlan& plan, const SOutcome& outcome) {
    const SMatchSpec& match = plan.matches[static_cast<size_t>(outcome.index)];
    return Points(outcome, match.blue == 0 ? ESide::Blue : ESide::Red);
}

// Called with the lock held for each outcome, old or new.
void Record(const SPlan& plan, SRunState& state, const SOutcome& outcome) {
    state.outcomes[static_cast<size_t>(outcome.index)] = outcome;
    ++state.done;
    if (outcome.result == EResult::Failed) ++state.failed;
    if (plan.mode != EMode::AB) return;
    const auto points = FirstEntrantPoints(plan, outcome);
    if (points) {
        if (*points == 1) state.firstEntrant.wins += 1;
        else if (*points == 0) state.firstEntrant.losses += 1;
        else state.firstEntrant.ties += 1;
    }
    // The partner is index ^ 1 (6 and 7 pair, in either direction), so a pair is added when its
    // later-finished match arrives, whichever one that is.
    const auto& partner = state.outcomes[static_cast<size_t>(outcome.index ^ 1)];
    if (!partner) return;
    const SOutcome& first = outcome.index % 2 == 0 ? outcome : *partner;
    const SOutcome& second = outcome.index % 2 == 0 ? *partner : outcome;
    const auto a = FirstEntrantPoints(plan, first), b = FirstEntrantPoints(plan, second);
    // A pair whose match counts for nobody never reaches the ledger.
    if (a && b) state.ledger.Add(plan, first, second, *a, *b);
    // The SPRT is checked after every outcome; once set, `stop` makes workers take no new match.
    if (Sprt(state.ledger.Counted(), plan.sprt).decision != ESprtDecision::None) state.stop = true;
}

std::string Duration(double seconds) {
    char text[32];
    const long long s = static_cast<long long>(seconds);
    // 3725 s gives "1h02m"; 125 s gives "2m05s".
    if (s >= 3600) std::snprintf(text, sizeof text, "%lldh%02lldm", s / 3600, s / 60 % 60);
    else std::snprintf(text, sizeof text, "%lldm%02llds", s / 60, s % 60);
    return text;
}

std::string ProgressLine(const SPlan& plan, const SRunState& state, double elapsed) {
    const int64_t total = static_cast<int64_t>(plan.matches.size());
    // 30 matches this run in 600 s give 3.0/min; with 90 left, the ETA is 1800 s, "30m00s".
    const double perMinute = elapsed > 0 ? static_cast<double>(state.playedNow) * 60 / elapsed : 0;
    const int64_t left = total - state.done;
    char line[256];
    int length = std::snprintf(line, sizeof line, "%lld/%lld matches, %.1f/min, ETA %s, %lld failed",
                               static_cast<long long>(state.done), static_cast<long long>(total), perMinute,
                               perMinute > 0 ? Duration(static_cast<double>(left) * 60 / perMinute).c_str() : "-",
                               static_cast<long long>(state.failed));
    // The A/B part is written after the first part's length, into what is left of the buffer.
    if (plan.mode == EMode::AB && length > 0) {
        const SSprt sprt = Sprt(state.ledger.Counted(), plan.sprt);
        std::snprintf(line + length, sizeof line - static_cast<size_t>(length),
                      ", %s +%lld =%lld -%lld, LLR %.2f [%.2f, %.2f]", plan.entrants[0].Shown().c_str(),
                      static_cast<long long>(state.firstEntrant.wins), static_cast<long long>(state.firstEntrant.ties),
                      static_cast<long long>(state.firstEntrant.losses), sprt.llr, sprt.lower, sprt.upper);
    }
    return line;
}

void Work(const SPlan& plan, const std::filesystem::path& folder, const SProgramFiles& files, SRunState& state) {
    for (;;) {
        int64_t index;
        {
            std::lock_guard guard(state.lock);
            // Checked before taking work, so after a stop or an empty queue the worker exits.
            if (state.stop || state.next >= state.queue.size()) break;
            index = state.queue[state.next++];
            ++state.running;
        }
        // Played outside the lock so that matches run in parallel.
        const SOutcome outcome = PlayMatch(plan, folder, index, files);
        std::lock_guard guard(state.lock);
        --state.running;
        ++state.playedNow;
        Record(plan, state, outcome);
        // Wakes the progress loop so the line changes as soon as a match ends.
        state.changed.notify_all();
    }
}

}  // namespace

SRunSummary RunLocally(const SPlan& plan, const std::filesystem::path& planFolder, const SProgramFiles& files, int jobs) {
    SRunState state;
    // Sized first, because Record stores each outcome at its match index.
    state.outcomes.resize(plan.matches.size());
    SRunSummary summary;
    std::vector<std::string> unreadable;
    for (const auto& outcome : ReadOutcomes(plan, planFolder, &unreadable)) {
        if (!outcome) continue;
        // Resumed outcomes go through Record too, so the SPRT may already decide here, and the
        // workers then exit at once.
        Record(plan, state, *outcome);
        ++summary.resumed;
    }
    for (const SMatchSpec& match : plan.matches)
        if (!state.outcomes[static_cast<size_t>(match.index)]) state.queue.push_back(match.index);
    // An unreadable outcome left its slot empty, so its match was queued again.
    for (const std::string& problem : unreadable) std::cerr << "varnok-tournament: " << problem << "; playing it again\n";
    if (summary.resumed > 0)
        std::cerr << "Resuming: " << summary.resumed << " of " << plan.matches.size() << " matches already played\n";

    InstallInterruptHandler();
    // On a terminal the line is redrawn in place; otherwise a line is printed every 10 seconds and
    // once at the end.
    const bool terminal = isatty(STDERR_FILENO);
    const auto start = Clock::now();
    auto lastPlain = start;
    std::vector<std::thread> workers;
    for (int i = 0; i < jobs; ++i) workers.emplace_back(Work, std::cref(plan), std::cref(planFolder), std::cref(files), std::ref(state));
    {
        std::unique_lock guard(state.lock);
        for (;;) {
            const bool finished = state.running == 0 && (state.stop || state.next >= state.queue.size());
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (terminal) {
                std::cerr << "\r\033[K" << ProgressLine(plan, state, elapsed) << std::flush;
            } else if (finished || Clock::now() - lastPlain >= std::chrono::seconds(10)) {
                std::cerr << "progress: " << ProgressLine(plan, state, elapsed) << "\n";
                lastPlain = Clock::now();
            }
            if (finished) break;
            // Releases the lock while waiting; it wakes on each recorded match or at the timeout,
            // so the elapsed time keeps moving.
            state.changed.wait_for(guard, std::chrono::milliseconds(terminal ? 500 : 1000));
        }
    }
    // Ends the line that was being redrawn in place.
    if (terminal) std::cerr << "\n";
    for (std::thread& worker : workers) worker.join();
    summary.played = state.playedNow;
    // In this function only Record sets `stop`.
    summary.stoppedBySprt = state.stop;
    // Outcome files a bot rewrote while the run went on are put back as the runner took them.
    for (const auto& outcome : state.outcomes)
        if (outcome && OutcomeJson(*outcome) != ReadWholeFile(MatchFolder(planFolder, outcome->index) / "outcome.json", 1 << 20))
            WriteFileAtomically(MatchFolder(planFolder, outcome->index) / "outcome.json", OutcomeJson(*outcome));
    summary.outcomes = std::move(state.outcomes);
    return summary;
}

}  // namespace VK::Tournament
