// The benchmark executable: runs every figure and its baseline, prints each result, then
// the table of ratios. Exits non-zero when a target is missed.
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "Figures.h"
#include "Registration.h"

namespace {

std::string CpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) != 0) continue;
        const size_t colon = line.find(':');
        return colon == std::string::npos ? line : line.substr(line.find_first_not_of(' ', colon + 1));
    }
    return "unknown";
}

// What the figures were measured on, printed with the context of the run.
void DescribeMachine() {
    benchmark::AddCustomContext("cpu", CpuModel() + ", " + std::to_string(std::thread::hardware_concurrency()) +
                                           " logical cores");
    benchmark::AddCustomContext("build", std::string(VARNOK_BUILD_TYPE) + ", " + VARNOK_COMPILER);
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults first, so that the same flags on the command line win. Repetitions run in
    // random order, so that a figure and its baseline share whatever else the machine does.
    std::vector<std::string> defaults = {"--benchmark_repetitions=10", "--benchmark_min_time=0.1",
                                         "--benchmark_enable_random_interleaving=true"};
    std::vector<char*> arguments = {argv[0]};
    for (std::string& flag : defaults) arguments.push_back(flag.data());
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 2;

    DescribeMachine();
    VK::Bench::CFigureBook book;
    VK::Bench::RegisterHostCall(book);
    VK::Bench::RegisterCycle(book);
    VK::Bench::RegisterRecording(book);
    VK::Bench::RegisterFingerprint(book);
    VK::Bench::RegisterPathSearch(book);
    VK::Bench::RegisterTextFrame(book);
    VK::Bench::RegisterSandbox(book);
    VK::Bench::RegisterPython(book);
    VK::Bench::RegisterRatings(book);

    VK::Bench::CFigureReporter reporter(book.Names());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool met = book.PrintTable(std::cout, reporter.Results());
    benchmark::Shutdown();
    return met ? 0 : 1;
}
