// The figures the benchmarks stand for: each measured benchmark beside its baseline, the
// ratio of the two, and the target the ratio must meet.
// Is: the list of pairs, a reporter that keeps the results of a run, and the closing table
// with its verdict. Is not: a benchmark; the benchmarks themselves register the pairs.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace VK::Bench {

struct SFigure {
    std::string title;             // what is measured, for the table
    std::string measured;          // benchmark names
    std::string baseline;
    double maxRatio = 0.0;         // measured / baseline may not exceed it; 0: no target
    bool allocationFree = false;   // the measured loop may not allocate at all
    std::string perSecond;         // when set, also shown as iterations per second ("cycles")
};

// The best of a benchmark's repetitions.
struct SResult {
    double nanoseconds = 0.0;  // lowest CPU time per iteration
    double allocations = 0.0;  // highest "allocs" counter of any repetition
    bool failed = false;
    std::string error;
};

// Keeps the results of a run and shows each benchmark once, by the lowest of its
// repetitions, at the end of the run in the order given (each figure beside its baseline;
// repetitions run in random order). Colour only on a terminal.
class CFigureReporter : public benchmark::ConsoleReporter {
public:
    explicit CFigureReporter(std::vector<std::string> order);
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;
    const std::map<std::string, SResult>& Results() const { return results; }

private:
    std::vector<std::string> order;
    std::map<std::string, SResult> results;
    std::map<std::string, std::vector<Run>> shown;
};

class CFigureBook {
public:
    // Called by the benchmark registrations in main, once per pair.
    void Add(SFigure figure) { figures.push_back(std::move(figure)); }

    // The benchmark names, each figure's measured one followed by its baseline.
    std::vector<std::string> Names() const;

    // Called by main after the run: one line per figure that ran, then the verdict. True
    // when every ratio meets its target and every allocation-free loop allocated nothing.
    bool PrintTable(std::ostream& out, const std::map<std::string, SResult>& results) const;

private:
    std::vector<SFigure> figures;
};

// The statistic that names the shown line of each benchmark; registered with every one.
double Lowest(const std::vector<double>& values);

}  // namespace VK::Bench
