// Elo estimates and intervals against worked examples computed by hand in
// docs/tournament.md, and the cases where plain counts would claim certainty.
#include <gtest/gtest.h>

#include <cmath>

#include "Statistics.h"

namespace VK::Tournament {
namespace {

TEST(Statistics, EloAndScoreAreInverse) {
    EXPECT_NEAR(EloFromScore(0.5), 0, 1e-12);
    EXPECT_NEAR(EloFromScore(0.75), 190.8485, 1e-4);  // -400 log10(1/3)
    EXPECT_NEAR(ScoreFromElo(10), 0.5143872, 1e-7);
    for (double elo : {-300.0, -10.0, 0.0, 35.0, 400.0}) EXPECT_NEAR(EloFromScore(ScoreFromElo(elo)), elo, 1e-9);
    EXPECT_NEAR(NormalQuantile(0.95), 1.959964, 1e-6);
}

// The worked examples of docs/tournament.md, single matches and pairs.
TEST(Statistics, WorkedExamples) {
    struct Case {
        const char* what;
        SElo elo;
        double expected, low, high, los;
    };
    const Case cases[] = {
        {"30 wins, 10 ties, 10 losses", EloFromResults({30, 10, 10}), 143.96, 60.35, 247.60, 0.99976},
        {"10 wins, 10 ties, 30 losses", EloFromResults({10, 10, 30}), -143.96, -247.60, -60.35, 0.00024},
        {"pairs 1, 2, 3, 3, 1", EloFromPairs({{1, 2, 3, 3, 1}}), 15.80, -106.98, 142.85, 0.60218},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.elo.elo, c.expected, 0.01) << c.what;
        EXPECT_NEAR(c.elo.low, c.low, 0.01) << c.what;
        EXPECT_NEAR(c.elo.high, c.high, 0.01) << c.what;
        EXPECT_NEAR(c.elo.los, c.los, 1e-5) << c.what;
    }
}

// Runs of one outcome, however long, and no games at all: finite bounds, an interval of
// some width around the estimate, the sign of a one-sided result kept.
TEST(Statistics, IntervalsNeverClaimCertainty) {
    struct Case {
        const char* what;
        SElo elo;
        int sign;  // of the estimate and both bounds; 0: the interval straddles 0
    };
    const Case cases[] = {
        {"nothing played", EloFromResults({}), 0},
        {"5 wins", EloFromResults({5, 0, 0}), 1},
        {"0 wins of 180", EloFromResults({0, 0, 180}), -1},
        {"100000 wins", EloFromResults({100000, 0, 0}), 1},
        {"4 ties", EloFromResults({0, 4, 0}), 0},
        {"no pairs", EloFromPairs({}), 0},
        {"4 pairs won outright", EloFromPairs({{0, 0, 0, 0, 4}}), 1},
        {"60 even pairs", EloFromPairs({{0, 0, 60, 0, 0}}), 0},
        {"100000 pairs lost outright", EloFromPairs({{100000, 0, 0, 0, 0}}), -1},
    };
    for (const Case& c : cases) {
        const SElo& e = c.elo;
        EXPECT_TRUE(std::isfinite(e.elo) && std::isfinite(e.low) && std::isfinite(e.high)) << c.what;
        EXPECT_LT(e.low, e.elo) << c.what;
        EXPECT_LT(e.elo, e.high) << c.what;
        if (c.sign > 0) {
            EXPECT_TRUE(e.low > 0 && e.los > 0.99) << c.what;
        } else if (c.sign < 0) {
            EXPECT_TRUE(e.high < 0 && e.los < 0.01) << c.what;
        } else {
            EXPECT_TRUE(e.low < 0 && e.high > 0 && std::abs(e.los - 0.5) < 1e-9) << c.what;
        }
    }
    // 0 of 180: far below, yet a number, and narrower than after 5 games.
    const SElo swept = EloFromResults({0, 0, 180});
    EXPECT_NEAR(swept.elo, -1023.00, 0.01);
    EXPECT_NEAR(swept.low, -1143.66, 0.01);
    EXPECT_NEAR(swept.high, -802.86, 0.01);
}

TEST(Statistics, PentanomialCounting) {
    SPentanomial pairs;
    pairs.Add(1, 1);      // 1
    pairs.Add(1, 0.5);    // 3/4
    pairs.Add(0.5, 1);    // 3/4
    pairs.Add(1, 0);      // 1/2
    pairs.Add(0.5, 0.5);  // 1/2
    pairs.Add(0.5, 0);    // 1/4
    pairs.Add(0, 0);      // 0
    EXPECT_EQ(pairs.counts, (std::array<double, 5>{1, 1, 2, 2, 1}));
    EXPECT_EQ(pairs.Pairs(), 7);
    EXPECT_EQ(pairs.Mirrored().counts, (std::array<double, 5>{1, 2, 2, 1, 1}));
    // Seen from the other side, the same interval with the signs swapped.
    const SElo a = EloFromPairs({{2, 1, 5, 3, 0}}), b = EloFromPairs(SPentanomial{{2, 1, 5, 3, 0}}.Mirrored());
    EXPECT_NEAR(a.elo, -b.elo, 1e-9);
    EXPECT_NEAR(a.low, -b.high, 1e-9);
    EXPECT_NEAR(a.los, 1 - b.los, 1e-9);
}

// docs/tournament.md's example: 38 pairs with a's points as blue and as red, 20 won as
// blue and lost as red, 8 won twice, 4 won and tied, 3 tied twice, 2 lost twice, 1 lost as
// blue and won as red.
SPairTable ExampleTable() {
    SPairTable table;
    table.counts[2][0] = 20;
    table.counts[2][2] = 8;
    table.counts[2][1] = 4;
    table.counts[1][1] = 3;
    table.counts[0][0] = 2;
    table.counts[0][2] = 1;
    return table;
}

TEST(Statistics, SideFreeWorkedExample) {
    const SSideFreeElo free = SideFreeEloFromPairs(ExampleTable());
    EXPECT_NEAR(free.elo.elo, 106.2958, 1e-4);
    EXPECT_NEAR(free.elo.low, 19.6766, 1e-4);
    EXPECT_NEAR(free.elo.high, 192.9150, 1e-4);
    EXPECT_NEAR(free.elo.los, 0.991918, 1e-6);
    EXPECT_NEAR(free.side.elo, 226.7078, 1e-4);
    EXPECT_NEAR(free.side.low, 134.3727, 1e-4);
    EXPECT_NEAR(free.side.high, 319.0429, 1e-4);
    // The same pairs without the sides: the mean score's Elo, pulled towards 0.
    EXPECT_EQ(ExampleTable().Pentanomial().counts, (std::array<double, 5>{2, 0, 24, 4, 8}));
    EXPECT_NEAR(EloFromPairs(ExampleTable().Pentanomial()).elo, 72.2945, 1e-4);
    // Seen from b: the difference mirrored, the side's advantage the same.
    const SSideFreeElo mirrored = SideFreeEloFromPairs(ExampleTable().Mirrored());
    EXPECT_NEAR(mirrored.elo.elo, -free.elo.elo, 1e-9);
    EXPECT_NEAR(mirrored.elo.low, -free.elo.high, 1e-9);
    EXPECT_NEAR(mirrored.elo.los, 1 - free.elo.los, 1e-9);
    EXPECT_NEAR(mirrored.side.elo, free.side.elo, 1e-9);
    EXPECT_NEAR(mirrored.side.high, free.side.high, 1e-9);
}

// Pairs made exactly as the logistic model expects them, a 100 Elo stronger and blue 300
// stronger than red, the two matches of a pair independent: the side-free estimate finds
// 100 and 300; the mean score's Elo says about half of 100.
TEST(Statistics, SideFreeEloDoesNotShrink) {
    const double asBlue = ScoreFromElo(100 + 300), asRed = ScoreFromElo(100 - 300);
    SPairTable table;
    const double pairs = 1e6;
    const double p[3] = {1 - asBlue, 0, asBlue}, q[3] = {1 - asRed, 0, asRed};
    for (size_t u = 0; u < 3; ++u)
        for (size_t v = 0; v < 3; ++v) table.counts[u][v] = pairs * p[u] * q[v];
    const SSideFreeElo free = SideFreeEloFromPairs(table);
    EXPECT_NEAR(free.elo.elo, 100, 0.1);
    EXPECT_NEAR(free.side.elo, 300, 0.1);
    EXPECT_TRUE(free.elo.low < 100 && 100 < free.elo.high);
    EXPECT_NEAR(EloFromPairs(table.Pentanomial()).elo, 54, 2);
}

// As for the other estimates: finite, of some width, and a one-sided result keeps its sign.
TEST(Statistics, SideFreeIntervalsNeverClaimCertainty) {
    const auto table = [](size_t u, size_t v, double count) {
        SPairTable t;
        t.counts[u][v] = count;
        return t;
    };
    const struct {
        const char* what;
        SPairTable pairs;
        int eloSign, sideSign;  // of estimate and both bounds; 0: the interval straddles 0
    } cases[] = {
        {"no pairs", {}, 0, 0},
        {"100000 pairs won twice", table(2, 2, 100000), 1, 0},
        {"100000 pairs won by blue both times", table(2, 0, 100000), 0, 1},
        {"5 pairs won by red both times", table(0, 2, 5), 0, -1},
        {"60 pairs tied twice", table(1, 1, 60), 0, 0},
    };
    for (const auto& c : cases) {
        const SSideFreeElo free = SideFreeEloFromPairs(c.pairs);
        for (const auto& [e, sign] : {std::pair(free.elo, c.eloSign), std::pair(free.side, c.sideSign)}) {
            EXPECT_TRUE(std::isfinite(e.low) && std::isfinite(e.high)) << c.what;
            EXPECT_LT(e.low, e.elo) << c.what;
            EXPECT_LT(e.elo, e.high) << c.what;
            const bool signKept = sign > 0 ? e.low > 0 : sign < 0 ? e.high < 0 : e.low < 0 && e.high > 0;
            EXPECT_TRUE(signKept) << c.what << ": " << e.low << " " << e.elo << " " << e.high;
        }
    }
}

}  // namespace
}  // namespace VK::Tournament
