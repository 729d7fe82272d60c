/*
 * Generates a symmetric, playable map as text from a recipe of size, wall share, spawn count,
 * symmetry and seed. Generate checks the recipe, seeds one CRandom and calls Attempt up to 200
 * times with a falling wall share. Each Attempt decides every cell together with its mirrored or
 * rotated image, then picks blue spawns in the left half. It keeps the grid only if Components
 * puts each blue spawn in a region with a red one. No clock or global state is read, so one recipe
 * always gives the same text.
 */
#include "MapGenerator.h"

#include <algorithm>
#include <charconv>
#include <queue>
#include <vector>

namespace VK::MapGen {

namespace {

// splitmix64: the same numbers on every platform and library, unlike the standard
// distributions.
class CRandom {
public:
    explicit CRandom(uint64_t seed) : state(seed) {}
    uint64_t Next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }
    // The top 53 bits scaled by 2^-53 give a double in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    // This is a plain modulo, so n must not be zero; Attempt calls it only while at least one
    // candidate is left.
    size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }

private:
    uint64_t state;
};

enum ECell : char { floor = '.', wall = 'X', blue = 'B', red = 'R' };

struct SGrid {
    int32_t width, height;
    std::vector<char> cells;
    char& at(int32_t x, int32_t y) { return cells[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

struct SCell {
    int32_t x, y;
};

// Mirror reflects across the vertical middle; any other symmetry turns the map half a turn. For
// width 10 and height 8, (2, 3) mirrors to (7, 3) and turns to (7, 4).
SCell Image(const SRecipe& r, SCell c) {
    return r.symmetry == ESymmetry::Mirror ? SCell{r.width - 1 - c.x, c.y} : SCell{r.width - 1 - c.x, r.height - 1 - c.y};
}

// A component number for every open cell (walls: 0), by breadth-first search.
std::vector<int32_t> Components(SGrid& grid) {
    // Labels start at 1 so that 0 can mean wall; only the four direct neighbours connect, not
    // diagonals.
    std::vector<int32_t> label(grid.cells.size(), 0);
    int32_t next = 0;
    std::queue<SCell> todo;
    auto visit = [&](int32_t x, int32_t y, int32_t mark) {
        if (x < 0 || y < 0 || x >= grid.width || y >= grid.height || grid.at(x, y) == wall) return;
        int32_t& l = label[static_cast<size_t>(y) * static_cast<size_t>(grid.width) + static_cast<size_t>(x)];
        if (l != 0) return;
        l = mark;
        todo.push({x, y});
    };
    for (int32_t y = 0; y < grid.height; ++y)
        for (int32_t x = 0; x < grid.width; ++x) {
            // Each open cell not yet labelled starts a new component, and the search labels
            // everything it reaches.
            if (grid.at(x, y) == wall || label[static_cast<size_t>(y) * static_cast<size_t>(grid.width) + static_cast<size_t>(x)] != 0)
                continue;
            visit(x, y, ++next);
            while (!todo.empty()) {
                const SCell c = todo.front();
                todo.pop();
                visit(c.x + 1, c.y, next);
                visit(c.x - 1, c.y, next);
                visit(c.x, c.y + 1, next);
                visit(c.x, c.y - 1, next);
            }
        }
    return label;
}

std::optional<SGrid> Attempt(const SRecipe& r, CRandom& random, double walls) {
    SGrid grid{r.width, r.height, std::vector<char>(static_cast<size_t>(r.width) * static_cast<size_t>(r.height), floor)};
    // Walls: each cell decided once, together with its image.
    for (int32_t y = 0; y < r.height; ++y)
        for (int32_t x = 0; x < r.width; ++x) {
            const SCell image = Image(r, {x, y});
            // A cell whose image comes earlier in row order is skipped, because that pair was
            // decided already; a cell that is its own image is drawn once.
            if (image.y * r.width + image.x < y * r.width + x) continue;
            // Border cells are always walls; under both symmetries a border cell's image is also
            // on the border, so the border stays symmetric.
            const bool border = x == 0 || y == 0 || x == r.width - 1 || y == r.height - 1;
            const char cell = border || random.Unit() < walls ? wall : floor;
            grid.at(x, y) = cell;
            grid.at(image.x, image.y) = cell;
        }
    // Blue spawns in the blue half, nearest its own edge first; red ones their images.
    std::vector<SCell> candidates;
    // Scans columns 1 to width/2 - 1. Cells up to width/4 always qualify; farther ones only while
    // the list is shorter than spawns, so the far columns are used only when the near ones lack
    // room. For width 20, columns 1 to 5 always qualify and 6 to 9 only as needed.
    for (int32_t x = 1; x < r.width / 2; ++x)
        for (int32_t y = 1; y < r.height - 1; ++y)
            if (grid.at(x, y) == floor && (x <= r.width / 4 || candidates.size() < static_cast<size_t>(r.spawns)))
                candidates.push_back({x, y});
    if (candidates.size() < static_cast<size_t>(r.spawns)) return std::nullopt;
    std::vector<SCell> spawns;
    // Picks without replacement, so no two spawns share a cell.
    for (int32_t k = 0; k < r.spawns; ++k) {
        const size_t pick = random.Below(candidates.size());
        spawns.push_back(candidates[pick]);
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    // Playable: every blue spawn reaches a red one (the images then do the same).
    const auto label = Components(grid);
    auto of = [&](SCell c) { return label[static_cast<size_t>(c.y) * static_cast<size_t>(r.width) + static_cast<size_t>(c.x)]; };
    for (const SCell& spawn : spawns) {
        // A spawn meets a red one when its component equals that of some blue spawn's image, its
        // own image included.
        const bool meets = std::any_of(spawns.begin(), spawns.end(), [&](const SCell& other) { return of(spawn) == of(Image(r, other)); });
        if (!meets) return std::nullopt;
    }
    // Spawn letters are written only after the check; they are not walls, so the components would
    // be the same either way.
    for (const SCell& spawn : spawns) {
        grid.at(spawn.x, spawn.y) = blue;
        const SCell image = Image(r, spawn);
        grid.at(image.x, image.y) = red;
    }
    return grid;
}

}  // namespace

std::string CheckRecipe(const SRecipe& r) {
    if (r.width < minSide || r.width > maxSide || r.height < minSide || r.height > maxSide)
        return "width and height must be from " + std::to_string(minSide) + " to " + std::to_string(maxSide);
    // The test is written as a negation, so a NaN share is refused too.
    if (!(r.walls >= 0 && r.walls <= maxWalls)) return "the wall share must be from 0 to 0.6";
    if (r.spawns < 1 || r.spawns > maxSpawns) return "spawns must be from 1 to " + std::to_string(maxSpawns);
    // Room for the spawns in the blue half's open cells, even with a few walls among them.
    const int64_t inner = int64_t{r.width / 2 - 1} * (r.height - 2);
    if (int64_t{r.spawns} * 2 > inner) return "the map is too small for " + std::to_string(r.spawns) + " spawn points a team";
    return "";
}

std::optional<std::string> Generate(const SRecipe& r, std::string& error) {
    error = CheckRecipe(r);
    if (!error.empty()) return std::nullopt;
    // A recipe's attempts follow one sequence of numbers; later ones have fewer walls, so a
    // dense recipe still ends in a playable map.
    CRandom random(0x5eed0000000000ull ^ (uint64_t{r.seed} << 8) ^ static_cast<uint64_t>(r.symmetry));
    for (int attempt = 0; attempt < 200; ++attempt) {
        // The share falls linearly toward zero: with 0.4, attempt 100 uses 0.2 and attempt 199
        // uses 0.002.
        const double walls = r.walls * (1 - attempt / 200.0);
        const auto grid = Attempt(r, random, walls);
        if (!grid) continue;
        std::string text = "Width " + std::to_string(r.width) + "\nHeight " + std::to_string(r.height) + "\nId " +
                           std::to_string(1 + r.seed % 2147483646u) + "\n";
        text.reserve(text.size() + grid->cells.size() * 2);
        for (int32_t y = 0; y < r.height; ++y)
            for (int32_t x = 0; x < r.width; ++x) {
                text += grid->cells[static_cast<size_t>(y) * static_cast<size_t>(r.width) + static_cast<size_t>(x)];
                // Cells are separated by one space and each row ends in a newline, two characters
                // per cell as reserved above.
                text += x + 1 < r.width ? ' ' : '\n';
            }
        return text;
    }
    error = "no playable map from this recipe in 200 tries";
    return std::nullopt;
}

// Reads WIDTHxHEIGHT, splitting at the first 'x'. Each side must consist of the whole number, with
// no trailing text, and lie within minSide..maxSide, so "10x10x10" fails on its height part. On
// failure, width may already hold a parsed value.
bool ParseSize(const std::string& text, int32_t& width, int32_t& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    auto number = [](const std::string& part, int32_t& value) {
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        return ec == std::errc() && end == part.data() + part.size() && !part.empty() && value >= minSide && value <= maxSide;
    };
    return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

}  // namespace VK::MapGen
