/*
 * Validates a parsed plan.json before any of it is used. CheckPlanJson walks the root in a fixed
 * order: mode, numeric and true/false settings, sprt, entrants, maps, rules, and last the matches.
 * Each helper throws SBad naming the offending field, and the first failure is caught and its text
 * put into `error`. The counts that CheckEntrants and CheckFiles return set the index ranges
 * CheckMatches accepts, so the matches must be checked last.
 */
#include "PlanCheck.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <stdexcept>

#include "EntrantLabel.h"
#include "Sprt.h"

namespace VK::Tournament {

namespace {

using nlohmann::json;

// Beyond any real tournament, far below what would exhaust memory.
constexpr int64_t maxEntrants = 10000;
constexpr int64_t maxFiles = 1'000'000;  // generated maps: one per seed
// An even count is also required, so the largest valid list holds 25 million pairs.
constexpr size_t maxMatches = 50'000'000;
// Upper bound in bytes for every text field read through Text.
constexpr size_t maxText = 4096;

// Every check throws this; CheckPlanJson catches it as std::exception and copies what() into
// `error`.
struct SBad : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A value that is not an object is also reported as missing the key: an entrant written as 5 gives
// "name is missing".
const json& Field(const json& object, const char* key) {
    if (!object.is_object() || !object.contains(key)) throw SBad(std::string(key) + " is missing");
    return object.at(key);
}

// A whole number in [low, high]: no fraction, no string, no wrap-around of a negative.
int64_t Whole(const json& value, const std::string& what, int64_t low, int64_t high) {
    // Non-negative JSON integers may be stored as unsigned, so both branches are needed; a float
    // such as 2.0 matches neither and is rejected.
    bool inside = false;
    if (value.is_number_unsigned()) {
        const uint64_t number = value.get<uint64_t>();
        // The comparison with `high` runs first, so a value above INT64_MAX fails before the
        // signed cast could make it negative.
        inside = number <= static_cast<uint64_t>(high) && static_cast<int64_t>(number) >= low;
    } else if (value.is_number_integer()) {
        const int64_t number = value.get<int64_t>();
        inside = number >= low && number <= high;
    }
    if (!inside)
        throw SBad(what + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                   ", not " + value.dump());
    // The range check above guarantees the value fits in int64_t.
    return value.get<int64_t>();
}

int64_t WholeField(const json& object, const char* key, int64_t low, int64_t high) {
    return Whole(Field(object, key), key, low, high);
}

// Only validates; the value is not returned. With `optional`, an absent key passes but a present
// one must still be true or false.
void Boolean(const json& object, const char* key, bool optional = false) {
    if (optional && !object.contains(key)) return;
    if (!Field(object, key).is_boolean()) throw SBad(std::string(key) + " must be true or false");
}

double Finite(const json& object, const char* key) {
    const json& value = Field(object, key);
    // Integers pass as well, since is_number covers them.
    if (!value.is_number() || !std::isfinite(value.get<double>())) throw SBad(std::string("sprt.") + key + " must be a number");
    return value.get<double>();
}

// Letters, digits, '-' and '_' only: the names become file names and config values.
bool PlainName(const std::string& name) {
    // Rejects empty names and names over 200 bytes; the isalnum test is done on unsigned char,
    // which keeps bytes above 0x7f from being negative.
    if (name.empty() || name.size() > 200) return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

// Bytes below 0x20 and 0x7f are refused; bytes of 0x80 and above (UTF-8) pass.
const std::string& Text(const json& object, const char* key, std::string& out) {
    const json& value = Field(object, key);
    if (!value.is_string()) throw SBad(std::string(key) + " must be text");
    out = value.get<std::string>();
    if (out.size() > maxText) throw SBad(std::string(key) + " is longer than " + std::to_string(maxText) + " bytes");
    for (const char c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) throw SBad(std::string(key) + " holds a control byte");
    return out;
}

const json& List(const json& object, const char* key, int64_t low, int64_t high) {
    const json& list = Field(object, key);
    // A value that is not an array gets the same message as a list of the wrong length.
    if (!list.is_array() || static_cast<int64_t>(list.size()) < low || static_cast<int64_t>(list.size()) > high)
        throw SBad(std::string(key) + " must be a list of " + std::to_string(low) + " to " + std::to_string(high));
    return list;
}

size_t CheckEntrants(const json& root, const std::string& mode) {
    // "ab" needs exactly two entrants; the other modes need 2 to maxEntrants.
    const json& entrants = List(root, "entrants", 2, mode == "ab" ? 2 : maxEntrants);
    std::set<std::string> names, shown;
    for (const json& entrant : entrants) {
        std::string name, source, label;
        Text(entrant, "name", name);
        Text(entrant, "source", source);
        if (!PlainName(name)) throw SBad("entrant name " + json(name).dump() + " is not letters, digits, '-' and '_'");
        if (!names.insert(name).second) throw SBad("entrant " + name + " is there twice");
        WholeField(entrant, "copies", 1, 256);
        if (entrant.contains("label")) {
            Text(entrant, "label", label);
            if (const std::string problem = LabelProblem(label); !problem.empty())
                throw SBad("entrant label " + json(label).dump() + ": " + problem);
        }
        // Shown names must also be unique: with entrants "a" and "b", a label "a" on b is rejected
        // even though the plain names differ.
        if (!shown.insert(label.empty() ? name : label).second)
            throw SBad("entrant " + name + ": two entrants are shown as " + (label.empty() ? name : label));
    }
    return entrants.size();
}

size_t CheckFiles(const json& root, const char* kind) {
    // Each kind needs at least one file, and names need only be unique within that kind.
    const json& files = List(root, kind, 1, maxFiles);
    std::set<std::string> names;
    for (const json& file : files) {
        std::string name, path;
        Text(file, "name", name);
        Text(file, "file", path);
        if (!PlainName(name) || !names.insert(name).second) throw SBad(std::string(kind) + ": bad or repeated name " + json(name).dump());
        // Only files inside the plan folder.
        if (path.empty() || path.starts_with("/") || path.find("..") != std::string::npos)
            throw SBad(std::string(kind) + ": " + json(path).dump() + " is not a file inside the plan folder");
    }
    return files.size();
}

void CheckMatches(const json& root, size_t entrants, size_t maps, size_t rules) {
    const json& matches = Field(root, "matches");
    // An odd count is refused because every match needs its swapped partner.
    if (!matches.is_array() || matches.size() > maxMatches || matches.size() % 2 != 0)
        throw SBad("matches must be a list of pairs, at most " + std::to_string(maxMatches));
    for (size_t i = 0; i < matches.size(); ++i) {
        const json& m = matches[i];
        const std::string what = "match " + std::to_string(i);
        if (!m.is_array() || m.size() != 6) throw SBad(what + " must be [index, map, rules, seed, blue, red]");
        // Each index must equal its position, so the list has no gaps and no reordering.
        if (Whole(m[0], what + " index", 0, static_cast<int64_t>(maxMatches)) != static_cast<int64_t>(i))
            throw SBad(what + " has index " + m[0].dump());
        // These ranges come from the counts checked earlier; at least one map and one rule exist,
        // so the upper bound is never -1.
        Whole(m[1], what + " map", 0, static_cast<int64_t>(maps) - 1);
        Whole(m[2], what + " rules", 0, static_cast<int64_t>(rules) - 1);
        Whole(m[3], what + " seed", 0, std::numeric_limits<uint32_t>::max());
        const int64_t blue = Whole(m[4], what + " blue", 0, static_cast<int64_t>(entrants) - 1);
        const int64_t red = Whole(m[5], what + " red", 0, static_cast<int64_t>(entrants) - 1);
        if (blue == red) throw SBad(what + " has one entrant on both sides");
        // The second of a pair replays the first with the sides swapped: the statistics count on it.
        if (i % 2 == 1) {
            const json& first = matches[i - 1];
            // The map, rules and seed must match, and blue and red must be exchanged: with
            // [0,0,0,7,1,3] the next must be [1,0,0,7,3,1].
            if (m[1] != first[1] || m[2] != first[2] || m[3] != first[3] || m[4] != first[5] || m[5] != first[4])
                throw SBad(what + " is not match " + std::to_string(i - 1) + " with the sides swapped");
        }
    }
}

}  // namespace

bool CheckPlanJson(const json& root, std::string& error) {
    try {
        std::string mode;
        Text(root, "mode", mode);
        if (mode != "ab" && mode != "round-robin" && mode != "gauntlet") throw SBad("unknown mode " + json(mode).dump());
        WholeField(root, "cycleLimit", 0, std::numeric_limits<int32_t>::max());
        Boolean(root, "sharedTime");
        Boolean(root, "replays");
        // Only sandbox may be absent; sharedTime and replays are required.
        Boolean(root, "sandbox", true);
        WholeField(root, "matchTimeout", 1, 86400);
        if (root.contains("botTimeLimit")) WholeField(root, "botTimeLimit", 1, 3'600'000);
        if (root.contains("botMemoryLimit")) WholeField(root, "botMemoryLimit", 0, 1'048'576);
        const json& sprt = Field(root, "sprt");
        // The four numbers are read in the order elo0, elo1, alpha, beta.
        const SSprtSettings settings{Finite(sprt, "elo0"), Finite(sprt, "elo1"), Finite(sprt, "alpha"), Finite(sprt, "beta")};
        if (!SprtSettingsValid(settings)) throw SBad("sprt needs elo0 < elo1 and 0 < alpha, beta with alpha + beta < 1");
        const size_t entrants = CheckEntrants(root, mode);
        const size_t maps = CheckFiles(root, "maps");
        const size_t rules = CheckFiles(root, "rules");
        CheckMatches(root, entrants, maps, rules);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

}  // namespace VK::Tournament
