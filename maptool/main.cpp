// varnok-map check FILE...: reads each map as Varnok would, prints its problems with file
// and line and a small preview of what a match would play. Exit 1 when any file has a
// problem, 2 on a usage error.
// varnok-map generate --width W --height H --seed N [...] [-o FILE]: a fair, playable map
// made from the seed (MapGenerator.h), on standard output or into FILE.
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "MapGenerator.h"
#include "setup/MapCheck.h"
#include "setup/MapFileReader.h"

namespace {

// Goes to standard output for --help and to standard error after any usage problem; the tests
// match on its first line.
const char* usage =
    "usage: varnok-map check FILE...\n"
    "       varnok-map generate --width W --height H --seed N [--walls FRACTION] [--spawns K]\n"
    "                           [--symmetry mirror|rotate] [-o FILE]\n"
    "generate: W and H from 5 to 1024 (default 32 x 24), seed 0 to 4294967295 (default 1),\n"
    "          walls 0 to 0.6 (default 0.2), spawns per team 1 to 256 (default 4),\n"
    "          symmetry mirror (left-right, default) or rotate (half-turn); standard output without -o\n";

// Always returns 2, so a caller can end a run with `return Usage(...)` and get the usage exit
// code.
int Usage(const std::string& problem = "") {
    if (!problem.empty()) std::cerr << "varnok-map: " << problem << "\n";
    std::cerr << usage;
    return 2;
}

// CheckMap is handed a null pointer when the file could not be read, and its problems are printed
// first. The summary line and the preview appear only when a map was read. The result is true only
// when there are no problems.
bool CheckOne(const std::string& path) {
    const auto map = VK::ReadMapFile(path);
    const auto problems = VK::CheckMap(path, map.get());
    VK::PrintMapProblems(std::cout, path, problems, 50);
    if (map) {
        std::cout << path << ": " << map->width << " x " << map->height << ", id " << map->id << ", "
                  << map->blueSpawns.size() << " blue and " << map->redSpawns.size() << " red spawn points"
                  << (problems.empty() ? ", no problems" : "") << "\n"
                  << VK::MapPreview(*map, 64, 24);
    }
    return problems.empty();
}

// Succeeds only when the whole text is one number of value's type. Empty text, trailing characters
// such as "12x", or a value out of range (for example "-1" for the unsigned seed) all fail.
template <class Number>
bool ParseNumber(const std::string& text, Number& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Options start at args[2], after the program name and "generate", and each takes exactly one
// value, read by advancing i. Ranges are not checked here: MapGen::Generate checks them, and its
// reason becomes the usage error.
int Generate(const std::vector<std::string>& args) {
    VK::MapGen::SRecipe recipe;
    std::string out;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& option = args[i];
        // An option given last, such as a lone "--seed", has no value left to read.
        if (i + 1 >= args.size()) return Usage(option + " needs a value");
        const std::string& value = args[++i];
        bool good = true;
        if (option == "--width") good = ParseNumber(value, recipe.width);
        else if (option == "--height") good = ParseNumber(value, recipe.height);
        else if (option == "--seed") good = ParseNumber(value, recipe.seed);
        else if (option == "--walls") good = ParseNumber(value, recipe.walls);
        else if (option == "--spawns") good = ParseNumber(value, recipe.spawns);
        else if (option == "--symmetry") {
            // Any other word fails here. recipe.symmetry is still set, but the run ends at the
            // check below.
            good = value == "mirror" || value == "rotate";
            recipe.symmetry = value == "rotate" ? VK::MapGen::ESymmetry::Rotate : VK::MapGen::ESymmetry::Mirror;
        } else if (option == "-o") out = value;
        else return Usage("unknown option " + option);
        if (!good) return Usage("cannot read " + option + " " + value);
    }
    std::string error;
    const auto text = VK::MapGen::Generate(recipe, error);
    // A refused recipe, or no playable map, exits 2 with the generator's reason.
    if (!text) return Usage(error);
    if (out.empty()) {
        std::cout << *text;
        // Whether the flush succeeds tells whether standard output took the text; a failed write
        // gives exit 1.
        return std::cout.flush() ? 0 : 1;
    }
    // Binary mode keeps the file byte for byte the same as what would go to standard output, and
    // the tests compare the two. A path in a folder that does not exist fails the write below.
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    if (!(file << *text) || !file.flush()) {
        std::cerr << "varnok-map: cannot write " << out << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() >= 2 && (args[1] == "--help" || args[1] == "-h")) {
        std::cout << usage;
        return 0;
    }
    if (args.size() >= 2 && args[1] == "generate") return Generate(args);
    // check needs at least one file. No arguments, or any other first word, is a usage error.
    if (args.size() < 3 || args[1] != "check") return Usage();
    bool allGood = true;
    // CheckOne comes before && so every file is still checked and reported after one has failed.
    for (size_t i = 2; i < args.size(); ++i) allGood = CheckOne(args[i]) && allGood;
    return allGood ? 0 : 1;
}
