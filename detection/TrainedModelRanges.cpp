#include "detection/TrainedModelRanges.h"

#include "detection/Statistics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ravelt::detection {

bool isTrainableProfile(const std::vector<float>& profile) {
    const bool binsInRange =
        std::all_of(profile.begin(), profile.end(), [](float bin) { return bin >= 0.0f && bin <= 1.0f; });
    if (!binsInRange) {
        return false;
    }
    // Each sum of n squares is off by at most about n/2 units in the last place.
    const float length = euclideanLength(profile);
    const float rounding = static_cast<float>(profile.size()) * FLT_EPSILON;
    return length <= kUnscaledProfileLength || std::fabs(length - 1.0f) <= rounding;
}

}  // namespace ravelt::detection
