// The benchmark groups. main calls each once, before the run; each registers its
// benchmarks with Google Benchmark and its figures with the book.
#pragma once

#include <string>
#include <utility>

#include "Figures.h"

namespace VK::Bench {

// The host's cost of one bot call against one copy of the map and one indirect call.
void RegisterHostCall(CFigureBook& book);

// Whole cycles of a match of idle bots against the copies and calls a cycle needs.
void RegisterCycle(CFigureBook& book);

// Cycles with the match fingerprint of the result file against the same cycles without.
void RegisterFingerprint(CFigureBook& book);

// A headless match recorded with GameReplay against the same match unrecorded.
void RegisterRecording(CFigureBook& book);

// The sample bot's path search against a plain breadth-first search.
void RegisterPathSearch(CFigureBook& book);

// A bot call and a match with every bot in a process of its own, against the same in process.
void RegisterSandbox(CFigureBook& book);

// An idle Python bot's call against the sandboxed C call, and a match of Python starters
// against C starters beside the all-C match.
void RegisterPython(CFigureBook& book);

// One frame of the text renderer written to a file against one write of its bytes.
void RegisterTextFrame(CFigureBook& book);

// The side-aware Bradley-Terry fit of a ladder's size against one Cholesky factorisation.
void RegisterRatings(CFigureBook& book);

// Registers one benchmark with the settings every one shares.
template <class Function>
void Register(const std::string& name, Function&& function) {
    benchmark::RegisterBenchmark(name.c_str(), std::forward<Function>(function))
        ->ComputeStatistics("min", &Lowest)
        ->Unit(benchmark::kNanosecond);
}

}  // namespace VK::Bench
