// Match statistics of a tournament: Elo differences with intervals from win/tie/loss counts
// and from pentanomial pair results, and the likelihood of superiority. Plain arithmetic,
// no I/O; docs/tournament.md derives every formula. The SPRT is in Sprt.h, the ratings of
// round robins and gauntlets in Ratings.h.
#pragma once

#include <array>
#include <cstdint>

namespace VK::Tournament {

// Results of one side against its opponents.
struct SResults {
    double wins = 0;
    double ties = 0;
    double losses = 0;
    double Games() const { return wins + ties + losses; }
    // Points per game: win 1, tie 1/2, loss 0; 1/2 without games.
    double Score() const;
};

// An Elo difference, its interval and the likelihood that the side is the stronger.
// Estimate and bounds are finite and the interval never has zero width: one pseudo-game
// (pseudo-pair) spread evenly over the outcomes regularises them (docs/tournament.md).
struct SElo {
    double elo = 0;
    double low = 0;
    double high = 0;
    double los = 0.5;
};

// The logistic Elo difference that gives `score` points per game (0 < score < 1).
double EloFromScore(double score);
// The expected points per game of a side `elo` points stronger.
double ScoreFromElo(double elo);
// The two-sided standard normal quantile for `confidence` (1.959964 for 0.95).
double NormalQuantile(double confidence);

// Elo difference of the side with `results`, from the per-game scores.
SElo EloFromResults(const SResults& results, double confidence = 0.95);

// Pairs of matches on one map and seed with the sides swapped: counts of the pair scores
// 0, 1/4, 1/2, 3/4 and 1 (points of both matches over two).
struct SPentanomial {
    std::array<double, 5> counts{};
    double Pairs() const;
    // One pair in which the side took `first` and `second` points (0, 1/2 or 1 each).
    void Add(double first, double second);
    // The same pairs seen from the other side.
    SPentanomial Mirrored() const;
};

// Elo difference from pair scores: the interval uses the variance of the pairs, which
// keeps what the swapped sides share out of the error. It is the Elo of the mean score, so
// an advantage of one colour pulls it towards 0 (S(E + A) + S(E - A) < 2 S(E) for E > 0):
// the SPRT's scale, not the strength behind it.
SElo EloFromPairs(const SPentanomial& pairs, double confidence = 0.95);

// The same pairs with the sides kept apart: counts[u][v], u the side's points in the
// match it played as blue and v in the one it played as red (0, 1/2, 1 as index 0, 1, 2).
struct SPairTable {
    std::array<std::array<double, 3>, 3> counts{};
    double Pairs() const;
    // One pair: `asBlue` and `asRed` points (0, 1/2 or 1 each).
    void Add(double asBlue, double asRed);
    // The same pairs seen from the other side (its blue match is this side's red one).
    SPairTable Mirrored() const;
    SPentanomial Pentanomial() const;
};

// A strength difference and the blue side's advantage, both in Elo and both free of the
// other: in the logistic model the side scores S(E + A) as blue and S(E - A) as red.
struct SSideFreeElo {
    SElo elo;   // E: los is the likelihood that the side is the stronger
    SElo side;  // A: los is the likelihood that blue has the advantage
};

// E and A from the logits of the side's mean scores as blue and as red, with one
// pseudo-pair spread over the nine outcomes; their intervals follow from the covariance of
// the pairs' two results (delta method), so what the two matches of a pair share stays out
// of the error as it does for the pentanomial. docs/tournament.md derives it.
SSideFreeElo SideFreeEloFromPairs(const SPairTable& pairs, double confidence = 0.95);

}  // namespace VK::Tournament
