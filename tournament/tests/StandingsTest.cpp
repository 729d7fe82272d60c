// What the results of whole tournaments tell a reader about the entrants: who is who (the
// name given or made, and the path it came from) and what befell each one's bots, by reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "CsvFields.h"
#include "Plan.h"
#include "Program.h"
#include "TempDir.h"

namespace VK::Tournament {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Testing::CsvFields;
using TestSupport::Program;
using TestSupport::RunProgram;
using TestSupport::SRunResult;

struct SFolder {
    TestSupport::TempDir dir{"varnok-standings"};
    const fs::path root{dir.Path()};
};

std::string Read(const fs::path& file) { return ReadWholeFile(file).value_or(""); }

SRunResult Tournament(const SFolder& folder, std::vector<std::string> args) {
    for (const char* option : {"--maps", "duel", "--cycle-limit", "300", "--shared-time", "0", "--jobs", "2"})
        args.emplace_back(option);
    return RunProgram(Program(TOURNAMENT_PROGRAM, args).In(folder.root.string()).Timeout(std::chrono::minutes(10)));
}

// A CSV file as one map of header to field per line.
std::vector<std::map<std::string, std::string>> Csv(const fs::path& file) {
    std::istringstream in(Read(file));
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = CsvFields(line);
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = CsvFields(line);
        auto& row = rows.emplace_back();
        for (size_t i = 0; i < header.size() && i < fields.size(); ++i) row[header[i]] = fields[i];
    }
    return rows;
}

// Two students hand in the same file name from two folders: without a name they are the
// file's name made unique (as their copies are), a name given with NAME= is shown as given
// (and never taken by an unnamed one), and every result says where each came from. The plan is only merged: names
// and sources are in the results before any match is played.
TEST(TournamentStandings, NamesAndSourcesTellEntrantsApart) {
    struct Case {
        std::vector<std::string> entrants;
        std::vector<std::string> names, files;
    };
    const Case cases[] = {
        {{"ann/waiter.so", "bob/waiter.so"}, {"waiter", "waiter-2"}, {"entrants/waiter.so", "entrants/waiter-2.so"}},
        {{"Ann Lee (2nd try)=ann/waiter.so", "bob/waiter.so"},
         {"Ann Lee (2nd try)", "waiter-2"},
         {"entrants/waiter.so", "entrants/waiter-2.so"}},
        {{"ann/waiter.so", "waiter=bob/waiter.so"},
         {"waiter-2", "waiter"},
         {"entrants/waiter.so", "entrants/waiter-2.so"}},
        // A file whose name holds '=' is a path, not a name.
        {{"v=2.so", "bob/waiter.so:2"}, {"v_2", "waiter"}, {"entrants/v_2.so", "entrants/waiter.so"}},
    };
    for (const Case& c : cases) {
        SFolder folder;
        std::vector<std::string> sources;
        for (const char* place : {"ann", "bob"}) fs::create_directories(folder.root / place);
        for (const char* copy : {"ann/waiter.so", "bob/waiter.so", "v=2.so"})
            fs::copy_file(WAIT_BOT, folder.root / copy);
        for (const std::string& e : c.entrants) {
            const size_t equals = e.find('=');
            std::string path = equals == std::string::npos || e == "v=2.so" ? e : e.substr(equals + 1);
            sources.push_back(path.substr(0, path.find(':')));
        }
        std::vector<std::string> args = {"plan", "round-robin"};
        args.insert(args.end(), c.entrants.begin(), c.entrants.end());
        args.insert(args.end(), {"--out", "p", "--seeds", "1"});
        const SRunResult planned = Tournament(folder, args);
        ASSERT_EQ(planned.exitCode, 0) << planned.errors;
        const SRunResult merged = RunProgram(Program(TOURNAMENT_PROGRAM, {"merge", "p"}).In(folder.root.string()));
        ASSERT_EQ(merged.exitCode, 0) << merged.errors;

        const json summary = json::parse(Read(folder.root / "p" / "summary.json"));
        const auto standings = Csv(folder.root / "p" / "standings.csv");
        ASSERT_EQ(standings.size(), 2u) << Read(folder.root / "p" / "standings.csv");
        for (size_t i = 0; i < 2; ++i) {
            const json& entrant = summary["entrants"][i];
            EXPECT_EQ(entrant["name"], c.names[i]) << entrant;
            EXPECT_EQ(entrant["source"], sources[i]) << entrant;
            EXPECT_EQ(entrant["file"], c.files[i]) << entrant;
            EXPECT_TRUE(fs::is_regular_file(folder.root / "p" / c.files[i]));
            // Nothing played: both share both places, in plan order.
            EXPECT_EQ(standings[i].at("name"), c.names[i]);
            EXPECT_EQ(standings[i].at("source"), sources[i]);
            EXPECT_EQ(standings[i].at("place_from") + "-" + standings[i].at("place_to"), "1-2");
            EXPECT_NE(merged.output.find(c.names[i]), std::string::npos) << merged.output;
            EXPECT_NE(merged.output.find(sources[i]), std::string::npos) << merged.output;
        }
        EXPECT_NE(Read(folder.root / "p" / "report.html").find(c.names[0]), std::string::npos);
    }
}

// Names that would break a terminal, a spreadsheet or the plan stop it with one clear line.
TEST(TournamentStandings, BadNamesAreRefused) {
    struct Case {
        std::vector<std::string> entrants;
        std::string message;
    };
    const std::string rule = "a name is 1 to 40 letters, digits, spaces and";
    const Case cases[] = {
        {{"=ann/waiter.so", "bob/waiter.so"}, rule},
        {{" ann=ann/waiter.so", "bob/waiter.so"}, rule},
        {{"ann,1=ann/waiter.so", "bob/waiter.so"}, rule},
        {{"a\x1b[2Jb=ann/waiter.so", "bob/waiter.so"}, rule},
        {{std::string(41, 'a') + "=ann/waiter.so", "bob/waiter.so"}, rule},
        {{"x=ann/waiter.so", "x=bob/waiter.so"}, "entrant name x is given twice"},
        {{"ann=ann/nobody.so", "bob/waiter.so"}, "entrant ann/nobody.so is not a file"},
    };
    for (const Case& c : cases) {
        SFolder folder;
        for (const char* place : {"ann", "bob"}) fs::create_directories(folder.root / place);
        for (const char* copy : {"ann/waiter.so", "bob/waiter.so"}) fs::copy_file(WAIT_BOT, folder.root / copy);
        std::vector<std::string> args = {"plan", "round-robin"};
        args.insert(args.end(), c.entrants.begin(), c.entrants.end());
        args.insert(args.end(), {"--out", "p"});
        const SRunResult run = Tournament(folder, args);
        EXPECT_EQ(run.exitCode, 1) << c.entrants[0];
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(folder.root / "p" / "plan.json"));
    }
}

// A crasher, a hanger and a thrower in a sandboxed round robin: no match fails, and still
// each one's trouble is counted by reason, per entrant and per match, where it was lost
// before (a `failed` of 0 for everyone).
TEST(TournamentStandings, FailuresAreCountedByReason) {
    SFolder folder;
    const SRunResult run = Tournament(
        folder, {"round-robin", std::string("Crash Test=") + CRASH_BOT, HANG_BOT, THROW_BOT, WAIT_BOT, "--seeds", "1",
                 "--out", "t", "--bot-time-limit", "1000", "--match-timeout", "60", "--no-replays"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const json summary = json::parse(Read(folder.root / "t" / "summary.json"));
    EXPECT_EQ(summary["played"], 12);
    EXPECT_EQ(summary["failed"], 0);
    const json& crasher = summary["entrants"][0];
    const json& hanger = summary["entrants"][1];
    const json& thrower = summary["entrants"][2];
    const json& waiter = summary["entrants"][3];
    ASSERT_EQ(crasher["crashes"].size(), 1u) << crasher;
#ifndef VARNOK_SANITIZED  // the sanitizers' own handler ends the bot another way
    EXPECT_EQ(crasher["crashes"]["SIGSEGV"], 6) << crasher;
#endif
    EXPECT_EQ(crasher["crashes"].begin().value(), 6) << crasher;
    EXPECT_EQ(crasher["source"], CRASH_BOT);
    EXPECT_EQ(hanger["time_limit_kills"], 6) << hanger;
    EXPECT_EQ(hanger["forfeits"], 6) << hanger;
    // Two turns against a waiter; against a bot that is soon out the match may end sooner.
    EXPECT_GE(thrower["exceptions"], 6) << thrower;
    EXPECT_LE(thrower["exceptions"], 12) << thrower;
    EXPECT_EQ(thrower["exception_matches"], 6) << thrower;
    for (const json* e : {&crasher, &hanger, &thrower}) EXPECT_EQ((*e)["failures"], 6) << *e;
    for (const char* key : {"failures", "time_limit_kills", "forfeits", "exceptions", "sat_out", "failed"})
        EXPECT_EQ(waiter[key], 0) << key;
    EXPECT_TRUE(waiter["crashes"].empty());

    for (const char* line : {"Crash Test: a bot of its crashed in 6 matches",
                             "hanger: a bot of its was killed at its time limit in 6 matches", "hanger lost 6 on time",
                             "thrower: its bots threw "})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;

    const auto standings = Csv(folder.root / "t" / "standings.csv");
    ASSERT_EQ(standings.size(), 4u);
    for (const auto& row : standings) {
        if (row.at("name") == "Crash Test") {
            EXPECT_EQ(row.at("failures"), "6");
            EXPECT_TRUE(row.at("crashes").ends_with(" 6")) << row.at("crashes");
        }
        if (row.at("name") == "hanger") {
            EXPECT_EQ(row.at("time_limit_kills") + " " + row.at("forfeits"), "6 6");
        }
        if (row.at("name") == "thrower") {
            EXPECT_EQ(row.at("exceptions"), thrower["exceptions"].dump());
        }
    }

    // Per match: who played, from where, and what befell each side's bots.
    int crashed = 0, threw = 0;
    for (const auto& match : Csv(folder.root / "t" / "matches.csv")) {
        for (const char* side : {"blue", "red"}) {
            const std::string who = match.at(side), befell = match.at(std::string(side) + "_bots");
            if (who == "Crash Test") {
                EXPECT_EQ(match.at(std::string(side) + "_source"), CRASH_BOT);
                crashed += !befell.empty();
            }
            if (who == "thrower") threw += befell == "1 exception" || befell == "2 exceptions";
            if (who == "waiter") {
                EXPECT_EQ(befell, "") << match.at("index");
            }
        }
    }
    EXPECT_EQ(crashed, 6);
    EXPECT_EQ(threw, 6);
}

}  // namespace
}  // namespace VK::Tournament
