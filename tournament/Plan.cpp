/*
 * Builds a tournament plan from a request and keeps it as plan.json. MakePlan checks the entrants,
 * maps and rules. When asked, it copies them, or writes generated maps, into the plan folder. It
 * then lays out the matches in pairs with the sides swapped. PlanJson and ParsePlan write and read
 * that plan. ParsePlan bounds every index and name, so a plan read back only refers to its own
 * entrants and files. ChangedEntrants compares the hashes taken at planning time with the files
 * now present. WriteFileAtomically and ReadWholeFile are the file access these use.
 */
#include "Plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "EntrantLabel.h"
#include "MapGenerator.h"
#include "PlanCheck.h"
#include "Sha256.h"
#include "setup/Candidates.h"
#include "setup/MapFileReader.h"
#include "setup/RulesFileReader.h"

namespace VK::Tournament {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Letters, digits, '-' and '_': safe in a file name, a config value and a shell word.
std::string SafeName(const std::string& text) {
    // Each byte outside the set becomes '_', so "my bot.v2" gives "my_bot_v2"; an empty text gives
    // "bot".
    std::string name;
    for (char c : text) name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return name.empty() ? "bot" : name;
}

// At most three digits are allowed before stoi, so it cannot overflow. "007" gives 7, while "0"
// and "300" are refused.
bool ParseCopies(const std::string& text, int32_t& copies) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    copies = std::stoi(text);
    return copies >= 1 && copies <= 256;
}

// "path[:N]": the part after the last ':' is a count only if it is all digits.
bool SplitEntrant(const std::string& text, std::string& path, int32_t& copies, std::string& error) {
    path = text;
    copies = 1;
    const size_t colon = text.rfind(':');
    // A '/' after the last colon means the colon is part of a folder name. "a:b/bot.so" stays a
    // path, "bot.so:3" gives bot.so with 3 copies, and "bot.so:x" is an error, not a path.
    if (colon != std::string::npos && text.find('/', colon) == std::string::npos) {
        const std::string count = text.substr(colon + 1);
        if (!ParseCopies(count, copies)) {
            error = "entrant " + text + ": the copies after ':' must be a number from 1 to 256";
            return false;
        }
        path = text.substr(0, colon);
    }
    return true;
}

// A map or rules file: a path when it names an existing file, else NAME.cfg in `folder`.
std::optional<fs::path> FindData(const std::string& name, const fs::path& folder) {
    // The name is tried as a file as given, relative to the working directory, then as
    // folder/NAME.cfg. Errors from either check only mean "not found".
    std::error_code ec;
    if (fs::is_regular_file(name, ec)) return fs::absolute(name);
    const fs::path candidate = folder / (name + ".cfg");
    if (fs::is_regular_file(candidate, ec)) return candidate;
    return std::nullopt;
}

bool CopyInto(const fs::path& from, const fs::path& to, std::string& error) {
    std::error_code ec;
    // Existing copies are replaced, so building the plan into a folder that already has them
    // succeeds.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) error = "cannot copy " + from.string() + " to " + to.string() + ": " + ec.message();
    return !ec;
}

// Copies the named maps or rules into folder/kind, checking each with the host's reader.
template <class Check>
bool AddData(const std::vector<std::string>& names, const fs::path& arena, const char* arenaFolder, const fs::path& folder,
             bool copyFiles, const char* kind, Check check, std::vector<SNamedFile>& out, std::string& error) {
    // Names already in `out` are taken too, so a file never takes the name of one added by an
    // earlier call. Two files named arena.cfg become "arena" and "arena-2".
    std::set<std::string> used;
    for (const SNamedFile& file : out) used.insert(file.name);
    for (const std::string& name : names) {
        const auto path = FindData(name, arena / arenaFolder);
        if (!path) {
            error = std::string("no ") + kind + " file " + name + " (neither a file nor " + arenaFolder + "/" + name +
                    ".cfg beside the program)";
            return false;
        }
        // The host's own reader decides validity, so a file the host would refuse never enters a
        // plan.
        if (!check(path->string())) {
            error = path->string() + " is not a valid " + kind + " file";
            return false;
        }
        std::string stem = SafeName(path->stem().string());
        for (int n = 2; used.count(stem); ++n) stem = SafeName(path->stem().string()) + "-" + std::to_string(n);
        used.insert(stem);
        // The folder is the kind plus 's': "maps/" and "rules/", the two created by MakePlan.
        const std::string relative = std::string(kind) + "s/" + stem + ".cfg";
        if (copyFiles && !CopyInto(*path, folder / relative, error)) return false;
        out.push_back({stem, relative, ""});
    }
    return true;
}

void AddPair(SPlan& plan, size_t map, size_t rules, uint32_t seed, size_t a, size_t b) {
    const int64_t next = static_cast<int64_t>(plan.matches.size());
    plan.matches.push_back({next, map, rules, seed, a, b});
    plan.matches.push_back({next + 1, map, rules, seed, b, a});
}

constexpr const char* generated = "gen:";

// The maps generated for "gen:WxH", one per seed, as files of the plan (written when
// `copyFiles`); `first` gets the index of the first seed's map in plan.maps.
bool AddGenerated(const std::string& spec, uint32_t firstSeed, uint32_t lastSeed, const fs::path& folder, bool copyFiles,
                  SPlan& plan, size_t& first, std::string& error) {
    // Seeds run as uint64_t so that a lastSeed of UINT32_MAX still ends the loop instead of
    // wrapping. When firstSeed is above lastSeed, no map is added.
    MapGen::SRecipe recipe;
    const std::string size = spec.substr(std::string(generated).size());
    if (!MapGen::ParseSize(size, recipe.width, recipe.height)) {
        error = "map " + spec + ": gen: takes WIDTHxHEIGHT, each from " + std::to_string(MapGen::minSide) + " to " +
                std::to_string(MapGen::maxSide);
        return false;
    }
    if (const std::string problem = MapGen::CheckRecipe(recipe); !problem.empty()) {
        error = "map " + spec + ": " + problem;
        return false;
    }
    // For "gen:32x24" the group is "gen-32x24" and seed 5's map is "gen-32x24-5".
    const std::string group = "gen-" + size;
    // Named maps keep other names: a map file called gen-32x24-5.cfg would be overwritten.
    for (const SNamedFile& map : plan.maps)
        if (map.group == group || map.name.starts_with(group + "-")) {
            error = "map " + spec + " is named twice, or a map file's name takes its place";
            return false;
        }
    first = plan.maps.size();
    for (uint64_t seed = firstSeed; seed <= lastSeed; ++seed) {
        recipe.seed = static_cast<uint32_t>(seed);
        const std::string name = group + "-" + std::to_string(seed);
        const std::string relative = "maps/" + name + ".cfg";
        if (copyFiles) {
            // Without copyFiles the maps are only named: nothing is generated, so a recipe that
            // would fail to generate is not caught here.
            const auto text = MapGen::Generate(recipe, error);
            if (!text) {
                error = "map " + spec + ", seed " + std::to_string(seed) + ": " + error;
                return false;
            }
            if (!WriteFileAtomically(folder / relative, *text)) {
                error = "cannot write " + (folder / relative).string();
                return false;
            }
        }
        plan.maps.push_back({name, relative, group});
    }
    return true;
}

// mapOf[m]: the plan's map for requested map m, or for a generated one its first seed's.
void LayOut(SPlan& plan, uint32_t firstSeed, uint32_t lastSeed, const std::vector<size_t>& mapOf,
            const std::vector<bool>& perSeed) {
    // Each seed, map and rules file gets one pair for every two entrants a < b; gauntlet keeps
    // only pairs with entrant 0. For example, three entrants, one map, one rules file and seeds 1
    // to 2 give 3 pairs per seed in round-robin (12 matches) and 2 per seed in gauntlet (8
    // matches).
    const size_t n = plan.entrants.size();
    // Seeds outermost: an early stop has seen every map.
    for (uint64_t seed = firstSeed; seed <= lastSeed; ++seed)
        for (size_t m = 0; m < mapOf.size(); ++m) {
            // A generated map has one map per seed, stored in a row from mapOf[m], so seed
            // firstSeed+k plays map mapOf[m]+k. A named map is the same for every seed, which only
            // changes the match's seed.
            const size_t map = mapOf[m] + (perSeed[m] ? static_cast<size_t>(seed - firstSeed) : 0);
            for (size_t rules = 0; rules < plan.rules.size(); ++rules)
                for (size_t a = 0; a < n; ++a)
                    for (size_t b = a + 1; b < n; ++b)
                        if (plan.mode != EMode::Gauntlet || a == 0)
                            AddPair(plan, map, rules, static_cast<uint32_t>(seed), a, b);
        }
}

// 64 lowercase hexadecimal digits, the form a stored sha256 must take.
bool IsSha256(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

// The copy in entrants/ keeps the kind of its source, so ChangedEntrants can find it by name and
// extension.
std::string EntrantExtension(const SEntrant& entrant) {
    return IsPythonBotFile(entrant.source) ? ".py" : ".so";
}

const char* ModeName(EMode mode) {
    switch (mode) {
    case EMode::AB: return "ab";
    case EMode::RoundRobin: return "round-robin";
    default: return "gauntlet";
    }
}

// Exact match on the same words ModeName writes; anything else gives none.
std::optional<EMode> ParseMode(const std::string& name) {
    for (EMode mode : {EMode::AB, EMode::RoundRobin, EMode::Gauntlet})
        if (name == ModeName(mode)) return mode;
    return std::nullopt;
}

// Counts are checked before anything is created. Folders and copies appear only with copyFiles. A
// failure part way can leave files already copied in the folder.
std::optional<SPlan> MakePlan(const SPlanRequest& request, const fs::path& arena, const fs::path& folder,
                              bool copyFiles, std::string& error) {
    if (request.mode == EMode::AB && request.entrants.size() != 2) {
        error = "ab takes exactly two entrants";
        return std::nullopt;
    }
    if (request.entrants.size() < 2) {
        error = std::string(ModeName(request.mode)) + " takes at least two entrants";
        return std::nullopt;
    }
    if (request.maps.empty() || request.rules.empty()) {
        error = "at least one map and one rules file are needed";
        return std::nullopt;
    }
    std::error_code ec;
    if (copyFiles)
        for (const char* sub : {"entrants", "maps", "rules"}) fs::create_directories(folder / sub, ec);
    if (ec) {
        error = "cannot create " + folder.string() + ": " + ec.message();
        return std::nullopt;
    }

    SPlan plan;
    plan.mode = request.mode;
    plan.cycleLimit = request.cycleLimit;
    plan.sharedTime = request.sharedTime;
    plan.replays = request.replays;
    plan.matchTimeout = request.matchTimeout;
    plan.sandbox = request.sandbox;
    plan.botTimeLimit = request.botTimeLimit;
    plan.botMemoryLimit = request.botMemoryLimit;
    plan.sprt = request.sprt;

    // All NAME= labels are gathered in a first pass, so a default label made later never takes a
    // name given to another entrant. With "x.so" and "x=y.so", x.so gets the label "x-2".
    std::set<std::string> names;
    std::vector<std::string> given(request.entrants.size());  // the names given with NAME=
    std::set<std::string> labels;
    for (size_t i = 0; i < request.entrants.size(); ++i) {
        std::string rest;
        // Entries for which SplitLabel returns false are not checked or recorded as labels in this
        // pass.
        if (!SplitLabel(request.entrants[i], given[i], rest)) continue;
        if (const std::string problem = LabelProblem(given[i]); !problem.empty()) {
            error = "entrant " + request.entrants[i] + ": " + problem;
            return std::nullopt;
        }
        if (!labels.insert(given[i]).second) {
            error = "entrant name " + given[i] + " is given twice";
            return std::nullopt;
        }
    }
    for (size_t i = 0; i < request.entrants.size(); ++i) {
        SEntrant entrant;
        std::string label, text, path;
        SplitLabel(request.entrants[i], label, text);
        if (!SplitEntrant(text, path, entrant.copies, error)) return std::nullopt;
        if (!fs::is_regular_file(path, ec)) {
            error = "entrant " + path + " is not a file";
            return std::nullopt;
        }
        // Names are made unique with a suffix: two files called bot.so from different folders
        // become "bot" and "bot-2". The name is also the file name of the entrant's copy.
        std::string stem = SafeName(fs::path(path).stem().string());
        entrant.name = stem;
        for (int n = 2; names.count(entrant.name); ++n) entrant.name = stem + "-" + std::to_string(n);
        names.insert(entrant.name);
        // Without a name of its own, the key of its files, unless another entrant was given that name.
        entrant.label = given[i];
        if (entrant.label.empty()) {
            entrant.label = entrant.name;
            for (int n = 2; labels.count(entrant.label); ++n) entrant.label = entrant.name + "-" + std::to_string(n);
            labels.insert(entrant.label);
        }
        entrant.source = path;
        // The hash of the source at planning time; ChangedEntrants compares later files with it.
        const auto sha = FileSha256(path);
        if (!sha) {
            error = "entrant " + path + " cannot be read";
            return std::nullopt;
        }
        entrant.sha256 = *sha;
        if (copyFiles && !CopyInto(path, folder / "entrants" / (entrant.name + EntrantExtension(entrant)), error))
            return std::nullopt;
        plan.entrants.push_back(entrant);
    }
    // A file counts as valid when the host's reader returns a non-null result for it.
    auto isMap = [](const std::string& path) { return ReadMapFile(path) != nullptr; };
    auto isRules = [](const std::string& path) { return ReadRulesFile(path) != nullptr; };
    std::vector<size_t> mapOf;
    std::vector<bool> perSeed;
    for (const std::string& name : request.maps) {
        // A named map is appended by AddData, so the current size is its index. AddGenerated sets
        // `first` itself.
        size_t first = plan.maps.size();
        const bool isGenerated = name.starts_with(generated);
        if (isGenerated ? !AddGenerated(name, request.firstSeed, request.lastSeed, folder, copyFiles, plan, first, error)
                        : !AddData({name}, arena, "Maps", folder, copyFiles, "map", isMap, plan.maps, error))
            return std::nullopt;
        mapOf.push_back(first);
        perSeed.push_back(isGenerated);
    }
    // The rules files go in one call, so their names are made unique among themselves.
    if (!AddData(request.rules, arena, "Rules", folder, copyFiles, "rule", isRules, plan.rules, error)) return std::nullopt;
    LayOut(plan, request.firstSeed, request.lastSeed, mapOf, perSeed);
    return plan;
}

// Each match is a six-element array read back by position in ParsePlan. Optional entrant fields
// are written only when they hold something, so plans without them keep their shape.
std::string PlanJson(const SPlan& plan) {
    json entrants = json::array(), maps = json::array(), rules = json::array(), matches = json::array();
    for (const SEntrant& e : plan.entrants) {
        json entrant = {{"name", e.name}, {"source", e.source}, {"copies", e.copies}};
        if (!e.sha256.empty()) entrant["sha256"] = e.sha256;
        if (e.Shown() != e.name) entrant["label"] = e.label;  // plans without names stay as they were
        entrants.push_back(entrant);
    }
    for (const SNamedFile& m : plan.maps) {
        json map = {{"name", m.name}, {"file", m.file}};
        if (!m.group.empty()) map["group"] = m.group;
        maps.push_back(map);
    }
    for (const SNamedFile& r : plan.rules) rules.push_back({{"name", r.name}, {"file", r.file}});
    for (const SMatchSpec& m : plan.matches)
        matches.push_back({m.index, m.map, m.rules, m.seed, m.blue, m.red});
    const json root = {
        {"format", "varnok-tournament-plan"},
        {"version", 1},
        {"mode", ModeName(plan.mode)},
        {"cycleLimit", plan.cycleLimit},
        {"sharedTime", plan.sharedTime},
        {"replays", plan.replays},
        {"matchTimeout", plan.matchTimeout},
        {"sandbox", plan.sandbox},
        {"botTimeLimit", plan.botTimeLimit},
        {"botMemoryLimit", plan.botMemoryLimit},
        {"sprt", {{"elo0", plan.sprt.elo0}, {"elo1", plan.sprt.elo1}, {"alpha", plan.sprt.alpha}, {"beta", plan.sprt.beta}}},
        {"entrants", entrants},
        {"maps", maps},
        {"rules", rules},
        {"matches", matches},  // index, map, rules, seed, blue, red
    };
    // An indent of one space, with a final newline.
    return root.dump(1) + "\n";
}

// The format and version are checked first, then the whole document's bounds, and only then are
// fields read. Missing sandbox, botTimeLimit and botMemoryLimit default to true, 1000 and 0.
std::optional<SPlan> ParsePlan(const std::string& text, std::string& error) {
    try {
        const json root = json::parse(text);
        if (!root.is_object() || root.value("format", json()) != "varnok-tournament-plan" || root.value("version", json()) != 1)
            throw std::runtime_error("not a plan");
        // Every field within its bounds before any is used: a plan folder may come from anyone.
        if (std::string why; !CheckPlanJson(root, why)) throw std::runtime_error(why);
        SPlan plan;
        const auto mode = ParseMode(root.at("mode").get<std::string>());
        if (!mode) throw std::runtime_error("unknown mode");
        plan.mode = *mode;
        plan.cycleLimit = root.at("cycleLimit").get<int32_t>();
        plan.sharedTime = root.at("sharedTime").get<bool>();
        plan.replays = root.at("replays").get<bool>();
        plan.matchTimeout = root.at("matchTimeout").get<int32_t>();
        plan.sandbox = root.value("sandbox", true);  // plans from before the sandbox: now sandboxed
        plan.botTimeLimit = root.value("botTimeLimit", 1000);
        plan.botMemoryLimit = root.value("botMemoryLimit", 0);
        const json& sprt = root.at("sprt");
        plan.sprt = {sprt.at("elo0").get<double>(), sprt.at("elo1").get<double>(), sprt.at("alpha").get<double>(),
                     sprt.at("beta").get<double>()};
        for (const json& e : root.at("entrants")) {
            SEntrant entrant{e.at("name").get<std::string>(), e.at("source").get<std::string>(), e.at("copies").get<int32_t>(), ""};
            entrant.sha256 = e.value("sha256", std::string());
            entrant.label = e.value("label", std::string());
            // A name must be its own SafeName so it can form a file name. Copies keep the range
            // ParseCopies allows, and a stored hash must have the sha256 form.
            if (entrant.name.empty() || entrant.name != SafeName(entrant.name) || entrant.copies < 1 || entrant.copies > 256 ||
                (!entrant.sha256.empty() && !IsSha256(entrant.sha256)))
                throw std::runtime_error("bad entrant");
            plan.entrants.push_back(entrant);
        }
        for (const char* kind : {"maps", "rules"}) {
            for (const json& f : root.at(kind)) {
                SNamedFile file{f.at("name").get<std::string>(), f.at("file").get<std::string>(),
                                f.value("group", std::string())};
                // Only files inside the plan folder.
                if (file.name != SafeName(file.name) || (!file.group.empty() && file.group != SafeName(file.group)) || file.file.find("..") != std::string::npos || file.file.starts_with("/"))
                    throw std::runtime_error("bad file entry");
                (std::string(kind) == "maps" ? plan.maps : plan.rules).push_back(file);
            }
        }
        for (const json& m : root.at("matches")) {
            SMatchSpec match{m.at(0).get<int64_t>(), m.at(1).get<size_t>(), m.at(2).get<size_t>(),
                             m.at(3).get<uint32_t>(), m.at(4).get<size_t>(), m.at(5).get<size_t>()};
            // Indices must run 0, 1, 2… in order. Every reference must fall within the lists read
            // above, and no entrant may meet itself.
            if (match.index != static_cast<int64_t>(plan.matches.size()) || match.map >= plan.maps.size() ||
                match.rules >= plan.rules.size() || match.blue >= plan.entrants.size() ||
                match.red >= plan.entrants.size() || match.blue == match.red)
                throw std::runtime_error("bad match " + std::to_string(plan.matches.size()));
            plan.matches.push_back(match);
        }
        // An odd count cannot come from AddPair, which always adds two.
        if (plan.matches.size() % 2 != 0) throw std::runtime_error("matches do not come in pairs");
        return plan;
    } catch (const std::exception& e) {
        error = std::string("not a valid plan (") + e.what() + ")";
        return std::nullopt;
    }
}

// A parse error is prefixed with the plan file's path.
std::optional<SPlan> ReadPlan(const fs::path& folder, std::string& error) {
    const auto text = ReadWholeFile(folder / "plan.json");
    if (!text) {
        error = "no plan in " + folder.string() + " (plan.json missing)";
        return std::nullopt;
    }
    auto plan = ParsePlan(*text, error);
    if (!plan) error = (folder / "plan.json").string() + ": " + error;
    return plan;
}

bool WritePlan(const SPlan& plan, const fs::path& folder, std::string& error) {
    if (WriteFileAtomically(folder / "plan.json", PlanJson(plan))) return true;
    error = "cannot write " + (folder / "plan.json").string();
    return false;
}

// Entrants without a stored hash are skipped. `copies` selects the copy in the plan folder rather
// than the original source. A file that cannot be hashed does not equal the stored hash, so it is
// reported as changed.
std::vector<std::string> ChangedEntrants(const SPlan& plan, const fs::path& folder, bool copies) {
    std::vector<std::string> changed;
    for (const SEntrant& e : plan.entrants) {
        if (e.sha256.empty()) continue;
        const fs::path file = copies ? folder / "entrants" / (e.name + EntrantExtension(e)) : fs::path(e.source);
        if (FileSha256(file) != e.sha256) changed.push_back(e.Shown() + " (" + file.string() + ")");
    }
    return changed;
}

// The text goes to a temporary file in the same folder, which is then renamed over the target, so
// a reader sees the old file or the whole new one. mkostemp creates it with mode 0600; fchmod
// makes it 0644.
bool WriteFileAtomically(const fs::path& file, const std::string& text) {
    // A fresh name made with O_EXCL: a link planted at a guessable name is never followed.
    std::string temporary = file.string() + ".tmpXXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        // A write of zero bytes or an error other than EINTR stops here, leaving `done` short so
        // the file counts as failed.
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
    }
    const bool written = done == text.size() && fchmod(fd, 0644) == 0;
    std::error_code ec;
    // A failed close also counts as a failed write, since buffered data may not have reached the
    // file.
    if (close(fd) != 0 || !written) ec = std::make_error_code(std::errc::io_error);
    if (!ec) fs::rename(temporary, file, ec);
    std::error_code ignored;
    // On any failure the temporary file is removed and the target is left untouched.
    if (ec) fs::remove(temporary, ignored);
    return !ec;
}

// The size is checked from fstat before reading and again while reading, since the file can grow
// meanwhile. An empty file gives an empty string, while a non-regular or too large file gives
// none. O_NONBLOCK keeps the open itself from waiting on a FIFO.
std::optional<std::string> ReadWholeFile(const fs::path& file, size_t limit) {
    // Regular files only: a FIFO or a device in a plan folder would block or never end.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> content;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= limit) {
        content.emplace();
        char buffer[65536];
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            // A read error discards everything read so far, so a partial file is never returned.
            if (got < 0) content.reset();
            if (got <= 0) break;
            content->append(buffer, static_cast<size_t>(got));
            if (content->size() > limit) {
                content.reset();
                break;
            }
        }
    }
    close(fd);
    return content;
}

}  // namespace VK::Tournament
