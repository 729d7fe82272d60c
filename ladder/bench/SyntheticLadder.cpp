// ladder_synthetic: a ladder of many bots and matches made of synthetic rows (users, bots,
// active versions, settled pairs and matches, their counted results), then the rating
// refresh timed on it beside its baseline: reading the counted results it fits, measured in
// the same run. The folder is left for the HTTP figure (GET /api/ladder under wrk).
//   ladder_synthetic DIR ARENA [BOTS] [MATCHES]
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>

#include "Ladder.h"

using namespace VK::Ladder;
namespace fs = std::filesystem;

namespace {

// Runs the call once and returns the wall time it took in seconds, on the steady clock so a clock
// change cannot skew a round.
double Seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Users, bots and their active versions; pairs of neighbours in strength, each pair's
// matches drawn from the Bradley-Terry model of the bots' true strengths.
void Fill(CLadder& ladder, int bots, int64_t matches) {
    // The ladder's lock and one transaction cover every insert below, and nothing is visible to
    // readers until the commit at the end.
    CDatabase& db = ladder.Database();
    std::lock_guard hold(ladder.Lock());
    CTransaction transaction(db);
    // A fixed seed, so every run with the same counts builds the same ladder and the timings
    // compare across runs.
    std::mt19937_64 random(1);
    std::vector<double> strength(static_cast<size_t>(bots));
    for (int i = 0; i < bots; ++i) {
        const std::string name = "bot" + std::to_string(i);
        db.Prepare("INSERT INTO users(name, created) VALUES (?1, 0)").Bind(1, "user" + std::to_string(i)).Run();
        // LastInsertId is read at once, before the next insert replaces it.
        const int64_t user = db.LastInsertId();
        db.Prepare("INSERT INTO bots(name, owner, created) VALUES (?1, ?2, 0)").Bind(1, name).Bind(2, user).Run();
        const int64_t bot = db.LastInsertId();
        // Every version is number 1 and shares one placeholder hash, kind and size; only the rows
        // matter here, not the files.
        db.Prepare(
              "INSERT INTO versions(bot, number, sha256, kind, size, status, created) VALUES (?1, 1, ?2, 'so', 1, "
              "'active', 0)")
            .Bind(1, bot)
            .Bind(2, std::string(64, 'a'))
            .Run();
        // LastInsertId here is the version just inserted, so this update must follow that insert
        // directly; it makes the version the bot's active one.
        db.Prepare("UPDATE bots SET active = ?2 WHERE id = ?1").Bind(1, bot).Bind(2, db.LastInsertId()).Run();
        strength[static_cast<size_t>(i)] = std::normal_distribution<double>(0, 200)(random);
    }
    // Sorting makes index order strength order, so bots whose indexes are close are close in
    // strength. Bot i then gets the i-th lowest draw rather than its own, which makes no
    // difference because the draws are independent.
    std::sort(strength.begin(), strength.end());
    // Each bot meets its 25 neighbours on either side, as the scheduler's near opponents.
    const int reach = 25;
    // Two matches per pair, so an odd count drops one match: 1000001 matches make 500000 pairs.
    const int64_t pairsWanted = matches / 2;
    std::vector<std::pair<int, int>> meetings;
    for (int a = 0; a < bots; ++a)
        for (int b = a + 1; b <= std::min(bots - 1, a + reach); ++b) meetings.push_back({a, b});
    // Prepared once and rebound for every row; every pair is stored already settled and counted,
    // with its index p as the seed.
    CStatement pair = db.Prepare(
        "INSERT INTO pairs(a, b, map, seed, rules, settled, counted, created, settled_at) "
        "VALUES (?1, ?2, 'gen:32x24', ?3, 'default', 1, 1, 0, 0)");
    CStatement match = db.Prepare(
        "INSERT INTO matches(kind, pair, blue, red, blue_name, blue_sha, blue_kind, red_name, red_sha, red_kind, map, "
        "seed, rules, "
        "cycle_limit, team_size, bot_time_limit, bot_memory_limit, match_timeout, status, result, culprit, forfeit, "
        "cycles, "
        "created, settled_at) VALUES ('rated', ?1, ?2, ?3, ?4, ?5, 'so', ?6, ?5, 'so', 'gen:32x24', ?7, 'default', "
        "2000, 1, 1000, 0, "
        "600, 'settled', ?8, 'none', 'none', 500, 0, 0)");
    // Per meeting, by index: [0] a's wins, [1] ties, [2] a's losses, [3] pairs. The map keeps keys
    // ordered, so pair_results rows go in in (a, b) order.
    std::map<std::pair<int, int>, std::array<double, 4>> results;
    const std::string sha(64, 'a');
    for (int64_t p = 0; p < pairsWanted; ++p) {
        // Pairs cycle through the meetings, so each meeting recurs: 500000 pairs over 24675
        // meetings is about 20 pairs each.
        const auto [a, b] = meetings[static_cast<size_t>(p) % meetings.size()];
        // a's expected score on the 400-point scale: when b is 200 stronger, win = 1 / (1 +
        // 10^0.5) ≈ 0.24.
        const double win =
            1 / (1 + std::pow(10, (strength[static_cast<size_t>(b)] - strength[static_cast<size_t>(a)]) / 400));
        // a + 1 and b + 1 are used as ids, relying on the first loop's rows being numbered from 1
        // in the new database.
        pair.Bind(1, a + 1).Bind(2, b + 1).Bind(3, p).Run();
        const int64_t pairId = db.LastInsertId();
        auto& r = results[{a, b}];
        for (int slot = 0; slot < 2; ++slot) {
            const double draw = std::uniform_real_distribution<double>(0, 1)(random);
            // One match in ten is a tie. a wins when draw < 0.9·win and loses otherwise, so with
            // win = 0.5 a wins below 0.45 and loses from 0.45 to 0.9.
            const bool tie = draw > 0.9;
            const bool aWins = !tie && draw < 0.9 * win;
            (tie ? r[1] : aWins ? r[0] : r[2]) += 1;
            // Slot 0 puts a on blue and slot 1 puts b on blue, so each pair plays both side
            // assignments.
            const bool aBlue = slot == 0;
            // The result is from blue's side: blue wins when the winner, a or b, is the bot
            // playing blue.
            const char* result = tie ? "tie" : (aWins == aBlue ? "blue" : "red");
            match.Bind(1, pairId)
                .Bind(2, aBlue ? a + 1 : b + 1)
                .Bind(3, aBlue ? b + 1 : a + 1)
                .Bind(4, "bot" + std::to_string(aBlue ? a : b))
                .Bind(5, sha)
                .Bind(6, "bot" + std::to_string(aBlue ? b : a))
                .Bind(7, p)
                .Bind(8, result)
                .Run();
        }
        r[3] += 1;
    }
    // Wins, ties and losses are bound from the double array; only the pair count is bound as an
    // integer.
    CStatement aggregate =
        db.Prepare("INSERT INTO pair_results(a, b, wins, ties, losses, pairs) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (const auto& [key, r] : results)
        aggregate.Bind(1, key.first + 1)
            .Bind(2, key.second + 1)
            .Bind(3, r[0])
            .Bind(4, r[1])
            .Bind(5, r[2])
            .Bind(6, static_cast<int64_t>(r[3]))
            .Run();
    // Each version's pair count is the sum over every pair_results row it appears in, on either
    // side.
    db.Prepare(
          "UPDATE versions SET pairs = (SELECT coalesce(sum(pairs), 0) FROM pair_results WHERE a = versions.id OR b = "
          "versions.id)")
        .Run();
    transaction.Commit();
}

}  // namespace

int main(int argc, char** argv) {
    // With fewer than two arguments the program prints its usage and exits with 2.
    if (argc < 3) return std::cerr << "usage: ladder_synthetic DIR ARENA [BOTS] [MATCHES]\n", 2;
    const fs::path folder = argv[1];
    const int bots = argc > 3 ? std::stoi(argv[3]) : 1000;
    const int64_t matches = argc > 4 ? std::stoll(argv[4]) : 1000000;
    // Everything in DIR is deleted before the ladder is built in it.
    fs::remove_all(folder);
    fs::create_directories(folder);
    SSettings settings;
    CLadder ladder(folder, argv[2], settings);
    const double filling = Seconds([&] { Fill(ladder, bots, matches); });
    // The printed row count comes from a query made under the ladder's lock, like any other read.
    std::printf("synthetic ladder: %d bots, %lld matches (%lld rows of counted results), made in %.1f s\n", bots,
                static_cast<long long>(matches), static_cast<long long>([&] {
                    std::lock_guard hold(ladder.Lock());
                    CStatement count = ladder.Database().Prepare("SELECT count(*) FROM pair_results");
                    count.Step();
                    return count.Int(0);
                }()),
                filling);
    // Baseline: reading what the fit is made of, as the refresh reads it.
    double baseline = 1e9, refresh = 1e9;
    // Best of three, or of fewer when one takes long (a slow fit).
    double spent = 0;
    // At most three rounds, and no new round starts once the refreshes alone have taken 20 s, so a
    // slow fit gets one or two tries. The first round always runs.
    for (int round = 0; round < 3 && spent < 20; ++round) {
        // The baseline reads every row the fit reads, under the same lock, and keeps the fastest
        // round.
        baseline = std::min(baseline, Seconds([&] {
                                std::lock_guard hold(ladder.Lock());
                                CStatement rows =
                                    ladder.Database().Prepare("SELECT a, b, wins, ties, losses FROM pair_results");
                                double sum = 0;
                                while (rows.Step()) sum += rows.Real(2);
                                // Wins are never negative, so this never prints; it only gives the
                                // sum a visible use.
                                if (sum < 0) std::puts("");
                            }));
        const double once = Seconds([&] { ladder.RefreshRatings(true); });
        refresh = std::min(refresh, once);
        spent += once;
    }
    std::printf(
        "rating refresh: %.3f s; baseline (reading its counted results) %.3f s; ratio %.1f; target <= 1 s: %s\n",
        refresh, baseline, refresh / baseline, refresh <= 1 ? "met" : "missed");
    // Exits with 0 when the best refresh met the one-second target and 1 when it missed, so a
    // script can test the result.
    return refresh <= 1 ? 0 : 1;
}
