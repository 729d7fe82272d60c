// The sample bot's path search as the bot runs it (Prepare, then Search), corner to corner
// of open fields and mazes, against a plain breadth-first search over the same grid.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AllocationCounter.h"
#include "BenchMaps.h"
#include "BreadthFirst.h"
#include "PathFinder.h"
#include "Registration.h"

namespace VK::Bench {

namespace {

// The bot charges with this stop distance and the plain grid distance as its heuristic.
constexpr int32_t stopDistance = 2;

// Made once per run: a 1024 x 1024 maze takes a moment to carve.
const SGrid& Grid(bool maze, int32_t side) {
    static std::map<std::pair<bool, int32_t>, SGrid> grids;
    auto it = grids.find({maze, side});
    if (it == grids.end())
        it = grids.emplace(std::make_pair(maze, side), maze ? MakeMazeGrid(side, side) : MakeOpenGrid(side, side)).first;
    return it->second;
}

void PathSearch(benchmark::State& state, bool maze, int32_t side) {
    const SGrid& grid = Grid(maze, side);
    SExchange record{};
    record.width = grid.width;
    record.height = grid.height;
    record.cells = const_cast<int32_t*>(grid.cells.data());
    Zephrel::CPathFinder finder;
    std::vector<Zephrel::SPathNode*> path;
    const auto search = [&] {
        finder.Prepare(&record);
        return finder.Search(path, grid.start.x, grid.start.y, grid.goal.x, grid.goal.y, 0, 0, stopDistance,
                             &Zephrel::CPathFinder::ChebyshevHeuristic);
    };
    // A bot searches the same map turn after turn: the first search sizes the finder.
    if (!search()) state.SkipWithError("no path found");
    const CAllocationProbe probe;
    for (auto _ : state) benchmark::DoNotOptimize(search());
    probe.Report(state);
    state.counters["path"] = static_cast<double>(path.size());
    state.counters["closed"] = finder.ClosedCount();
}

void BreadthFirst(benchmark::State& state, bool maze, int32_t side) {
    const SGrid& grid = Grid(maze, side);
    CBreadthFirst finder;
    std::vector<int32_t> path;
    const auto search = [&] {
        finder.Prepare(grid.cells.data(), grid.width, grid.height);
        return finder.Search(path, grid.start.x, grid.start.y, grid.goal.x, grid.goal.y, stopDistance);
    };
    if (!search()) state.SkipWithError("no path found");
    const CAllocationProbe probe;
    for (auto _ : state) benchmark::DoNotOptimize(search());
    probe.Report(state);
    state.counters["path"] = static_cast<double>(path.size());
    state.counters["closed"] = finder.TakenCount();
}

}  // namespace

void RegisterPathSearch(CFigureBook& book) {
    for (const bool maze : {false, true}) {
        for (const int32_t side : {64, 256, 1024}) {
            const std::string name = std::string(maze ? "maze" : "open") + "/" + std::to_string(side) + "x" +
                                     std::to_string(side);
            Register("PathSearch/" + name, [=](benchmark::State& state) { PathSearch(state, maze, side); });
            Register("BreadthFirst/" + name, [=](benchmark::State& state) { BreadthFirst(state, maze, side); });
            // Greedy search is not made for mazes: there it is shown, not held to a target.
            book.Add({"path search, " + name, "PathSearch/" + name, "BreadthFirst/" + name, maze ? 0.0 : 2.0, true,
                      ""});
        }
    }
}

}  // namespace VK::Bench
