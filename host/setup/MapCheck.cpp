/*
 * Explains why a map file was refused, or what is off in one that loaded, as problems tied to a
 * line of the file. CheckMap either asks HeaderProblem why there is no map, or rereads the file's
 * lines to compare the grid rows with the loaded width and height. It then checks that both teams
 * have spawns and that each spawn can reach the other team, by a flood fill over cells that are
 * not walls. PrintMapProblems writes the problems as "path:line: text" up to a cap, and MapPreview
 * draws a small text picture of the loaded grid.
 */
#include "MapCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Exchange.h"

namespace VK {

namespace {

// Reads in binary and strips one trailing CR itself, so CR LF files give the same lines, numbered
// the same way, as LF files.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

bool IsCell(const std::string& token) { return token == "X" || token == "." || token == "B" || token == "R"; }

std::vector<std::string> SplitCells(const std::string& row) {
    std::vector<std::string> cells;
    size_t start = 0;
    // Every single space separates cells, so "X  ." yields an empty middle token that IsCell
    // refuses, and a trailing space yields an empty last cell.
    for (size_t space; (space = row.find(' ', start)) != std::string::npos; start = space + 1)
        cells.push_back(row.substr(start, space - start));
    cells.push_back(row.substr(start));
    return cells;
}

void CheckRows(const SMap& map, const std::vector<std::string>& lines, std::vector<SMapProblem>& problems) {
    // gridLine counts lines from 1, so gridLine 4 means lines[3].
    const int64_t first = map.gridLine - 1;  // index of the first grid row in lines
    int64_t end = static_cast<int64_t>(lines.size());
    while (end > first && lines[static_cast<size_t>(end - 1)].empty()) --end;  // trailing blank lines are harmless
    // Clamped to 0 when the file ends before the grid, so a grid that is missing entirely counts
    // as 0 rows.
    const int64_t rows = std::max<int64_t>(0, end - first);
    // Only rows up to Height are checked cell by cell; extra rows are reported once, below.
    for (int64_t row = 0; row < std::min<int64_t>(rows, map.height); ++row) {
        const std::vector<std::string> cells = SplitCells(lines[static_cast<size_t>(first + row)]);
        const int64_t line = map.gridLine + row;
        if (static_cast<int64_t>(cells.size()) != map.width)
            problems.push_back({line, "row " + std::to_string(row) + " has " + std::to_string(cells.size()) +
                                          " cells; Width is " + std::to_string(map.width) +
                                          " (the reader carries on into the next row, shifting the rest of the map)"});
        for (size_t column = 0; column < cells.size(); ++column) {
            if (IsCell(cells[column])) continue;
            problems.push_back({line, "row " + std::to_string(row) + ", cell " + std::to_string(column) + ": \"" +
                                          cells[column] + "\" is not a cell (X wall, . floor, B blue spawn, R red spawn; one space between cells)"});
            break;  // one per row: the rest of a broken row says little more
        }
    }
    // With Height 5 and 3 non-blank rows, the problem points at gridLine + 3, the line where the
    // first missing row would be.
    if (rows < map.height)
        problems.push_back({map.gridLine + rows, "the grid has " + std::to_string(rows) + " rows; Height is " +
                                                     std::to_string(map.height) + " (the missing cells are floor)"});
    else if (rows > map.height)
        problems.push_back({map.gridLine + map.height, "the grid has " + std::to_string(rows) + " rows; Height is " +
                                                           std::to_string(map.height) + " (the rows below are ignored)"});
}

// Labels the regions a bot can walk (eight neighbours, walls block) and reports every spawn
// whose region holds no spawn of the other team: its bot can never reach, see or hit one.
void CheckSpawns(const SMap& map, std::vector<SMapProblem>& problems) {
    const std::pair<const char*, const std::vector<SPoint>*> teams[] = {{"blue", &map.blueSpawns}, {"red", &map.redSpawns}};
    for (const auto& [word, spawns] : teams)
        if (spawns->empty())
            problems.push_back({map.gridLine, std::string("no ") + word + " spawn point (" + (word[0] == 'b' ? "B" : "R") +
                                                  "): bots of that team cannot be placed"});
    // Without spawns for both teams there is nothing to connect, so only the missing-team problems
    // above are reported.
    if (map.blueSpawns.empty() || map.redSpawns.empty()) return;

    const int64_t count = map.CellCount();
    // A value of -1 marks a cell not yet labelled; otherwise the entry holds a region number. Wall
    // cells are never labelled as neighbours.
    std::vector<int32_t> region(static_cast<size_t>(count), -1);
    std::vector<int64_t> queue;
    int32_t regions = 0;
    const auto index = [&](const SPoint& p) { return int64_t{p.y} * map.width + p.x; };
    auto fill = [&](const SPoint& start) {
        // A spawn already reached from an earlier spawn keeps that region, so spawns in one
        // connected area share one number.
        if (region[static_cast<size_t>(index(start))] >= 0) return;
        queue.assign(1, index(start));
        region[static_cast<size_t>(index(start))] = regions;
        // The queue is used as a stack (back and pop_back); the visiting order is not
        // breadth-first, but the labelled set is the same.
        while (!queue.empty()) {
            const int64_t at = queue.back();
            queue.pop_back();
            const int32_t x = static_cast<int32_t>(at % map.width), y = static_cast<int32_t>(at / map.width);
            for (const auto& d : DIRECTIONS) {
                const int32_t nx = x + d[0], ny = y + d[1];
                if (nx < 0 || ny < 0 || nx >= map.width || ny >= map.height) continue;
                const int64_t next = int64_t{ny} * map.width + nx;
                // Only neighbours are tested for walls; the start cell is labelled without that
                // test.
                if (region[static_cast<size_t>(next)] >= 0 || (map.cells[next] & CELL_WALL)) continue;
                region[static_cast<size_t>(next)] = regions;
                queue.push_back(next);
            }
        }
        ++regions;
    };
    for (const auto* spawns : {&map.blueSpawns, &map.redSpawns})
        for (const SPoint& spawn : *spawns) fill(spawn);

    // One flag per region and team. For example, blue spawns only in region 0 and red only in
    // region 1 means every spawn is reported.
    std::vector<char> hasBlue(static_cast<size_t>(regions)), hasRed(static_cast<size_t>(regions));
    for (const SPoint& p : map.blueSpawns) hasBlue[static_cast<size_t>(region[static_cast<size_t>(index(p))])] = 1;
    for (const SPoint& p : map.redSpawns) hasRed[static_cast<size_t>(region[static_cast<size_t>(index(p))])] = 1;
    for (const auto& [word, spawns] : teams) {
        const std::vector<char>& enemy = word[0] == 'b' ? hasRed : hasBlue;
        for (const SPoint& p : *spawns) {
            if (enemy[static_cast<size_t>(region[static_cast<size_t>(index(p))])]) continue;
            problems.push_back({map.gridLine + p.y, std::string(word) + " spawn point at (" + std::to_string(p.x) + ", " +
                                                        std::to_string(p.y) + ") is walled in: no path leads to a " +
                                                        (word[0] == 'b' ? "red" : "blue") + " spawn point"});
        }
    }
}

}  // namespace

// Why the reader refused the file, from its first three lines (all the reader took): a size
// line that is missing or out of range.
std::string HeaderProblem(const std::string& path) {
    // Opening a pipe or a device to explain the refusal would wait for a writer forever.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "it is not a regular file";
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; lines.size() < 3 && std::getline(in, line);) lines.push_back(line);
    int64_t size[2] = {0, 0};
    const char* const keys[] = {"Width", "Height"};
    for (int k = 0; k < 2; ++k) {
        const std::string key = std::string(keys[k]) + " ";
        // rfind at position 0 is a prefix test: the line must start with exactly "Width " or
        // "Height ", in that case and with that single space.
        const auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(key, 0) == 0; });
        if (at == lines.end()) return std::string("no ") + keys[k] + " line among the first three";
        // strtoll stops at the first non-digit and gives 0 when there are no digits, so "Width
        // abc" is reported as "Width is 0".
        size[k] = std::strtoll(at->c_str() + key.size(), nullptr, 10);
        if (size[k] < 1) return std::string(keys[k]) + " is " + std::to_string(size[k]) + "; it must be 1 or more";
    }
    // Thanks to short-circuit evaluation, the product is formed only when both sides are already
    // within the limit.
    if (size[0] > maxMapCells || size[1] > maxMapCells || size[0] * size[1] > maxMapCells)
        return std::to_string(size[0]) + " x " + std::to_string(size[1]) + " cells are more than " + std::to_string(maxMapCells);
    // Both size lines look acceptable to this scan, so only a general text remains.
    return "the header cannot be read";
}

std::vector<SMapProblem> CheckMap(const std::string& path, const SMap* map) {
    std::vector<SMapProblem> problems;
    if (!map) {
        problems.push_back({1, "not a map: " + HeaderProblem(path) + " (a map starts with Width, Height and Id lines, sizes 1 or more, at most " +
                                   std::to_string(maxMapCells) + " cells, then the grid)"});
        return problems;
    }
    CheckRows(*map, ReadLines(path), problems);
    CheckSpawns(*map, problems);
    return problems;
}

// With limit 10 and 14 problems, ten lines are written, then "4 more problems".
void PrintMapProblems(std::ostream& out, const std::string& path, const std::vector<SMapProblem>& problems, size_t limit) {
    for (size_t i = 0; i < problems.size() && i < limit; ++i)
        out << path << ":" << problems[i].line << ": " << problems[i].text << "\n";
    if (problems.size() > limit) out << path << ": " << problems.size() - limit << " more problems\n";
}

std::string MapPreview(const SMap& map, int32_t maxColumns, int32_t maxRows) {
    std::string preview;
    // Cells beyond maxColumns or maxRows are cut off, which is marked by "..." at the end of each
    // row and by a final "..." line.
    for (int32_t y = 0; y < std::min(map.height, maxRows); ++y) {
        for (int32_t x = 0; x < std::min(map.width, maxColumns); ++x)
            preview += map.cells[int64_t{y} * map.width + x] & CELL_WALL ? '#' : '.';
        if (map.width > maxColumns) preview += "...";
        preview += '\n';
    }
    if (map.height > maxRows) preview += "...\n";
    // Spawns are written over the drawn cells afterwards, and only those inside the shown part.
    for (const auto& [spawns, mark] : {std::pair{&map.blueSpawns, 'B'}, std::pair{&map.redSpawns, 'R'}})
        for (const SPoint& p : *spawns)
            if (p.x < maxColumns && p.y < maxRows) {
                // Each drawn row is its cut width, plus 3 for "..." when cut, plus 1 for the line
                // feed. With width 50 and maxColumns 40 a row takes 44 characters, so the spawn at
                // (2, 1) lands at index 46.
                const size_t rowWidth = static_cast<size_t>(std::min(map.width, maxColumns)) + (map.width > maxColumns ? 3 : 0) + 1;
                preview[static_cast<size_t>(p.y) * rowWidth + static_cast<size_t>(p.x)] = mark;
            }
    return preview;
}

}  // namespace VK
