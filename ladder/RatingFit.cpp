#include "RatingFit.h"

namespace VK::Ladder {

std::vector<Tournament::SRating> FitRatings(size_t versions, const std::vector<SPairResult>& results) {
    std::vector<std::vector<Tournament::SResults>> table(versions, std::vector<Tournament::SResults>(versions));
    for (const SPairResult& r : results) {
        Tournament::SResults& cell = table[r.a][r.b];
        cell.wins += r.wins;
        cell.ties += r.ties;
        cell.losses += r.losses;
    }
    return Tournament::BradleyTerry(table);
}

}  // namespace VK::Ladder
