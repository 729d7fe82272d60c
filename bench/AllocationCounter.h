// Counts heap allocations made anywhere in the benchmark process, plug-ins included.
// Is: a process-wide counter fed by replaced global operator new and, outside sanitizer
// builds, by malloc itself. Is not: a profiler; it knows how many, not where or how much.
#pragma once

#include <cstdint>

#include <benchmark/benchmark.h>

extern "C" {
// Bumped once for every allocation: malloc, calloc, realloc, aligned forms and new.
uint64_t VarnokBenchAllocations(void);
}

namespace VK::Bench {

// Started by a benchmark right before its measured loop; Report then stores the
// allocations made inside the loop, per iteration, as the counter "allocs".
class CAllocationProbe {
public:
    CAllocationProbe() : start(VarnokBenchAllocations()) {}
    void Report(benchmark::State& state) const {
        const double made = static_cast<double>(VarnokBenchAllocations() - start);
        state.counters["allocs"] = benchmark::Counter(made, benchmark::Counter::kAvgIterations);
    }

private:
    uint64_t start;
};

}  // namespace VK::Bench
