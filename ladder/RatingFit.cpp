#include "RatingFit.h"

namespace VK::Ladder {

Tournament::SRatings FitRatings(size_t versions, const std::vector<Tournament::SSidedResults>& results) {
    return Tournament::BradleyTerry(versions, results, 0.95, true);
}

}  // namespace VK::Ladder
