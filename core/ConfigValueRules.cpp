/*
 * Pulls config values back into their allowed ranges, logging a warning with the setting, the
 * value read and the value used whenever one changes. The integer and float clamps share one
 * template. The FFT size is clamped to 512 to 8192 and then snapped to the nearer power of two.
 */
#include "core/ConfigValueRules.h"

#include "common/Log.h"

#include <algorithm>

namespace ravelt::core {
namespace {

using common::LogLevel;
using common::logConcat;

constexpr std::int32_t kMinFftSize = 512;
constexpr std::int32_t kMaxFftSize = 8192;

template <typename Number>
Number clampLogged(Number value, Number minValue, Number maxValue, const char* name) {
    const Number bound = value < minValue ? minValue : maxValue;
    if (value < minValue || value > maxValue) {
        logConcat(LogLevel::Warn, "Config ", name, "=", value, " out of range; clamping to ", bound);
        return bound;
    }
    return value;
}

// Clearing the lowest set bit with value & (value - 1) leaves zero only when a single bit is set;
// the value > 0 test excludes zero and negatives.
bool isPowerOfTwo(std::int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

}  // namespace

std::int32_t clampWithWarning(std::int32_t value, std::int32_t minValue, std::int32_t maxValue, const char* name) {
    return clampLogged(value, minValue, maxValue, name);
}

float clampSensitivity(float value) { return clampLogged(value, 0.0f, 1.0f, "detection.sensitivity"); }

std::int32_t snapFftSize(std::int32_t value) {
    if (value >= kMinFftSize && value <= kMaxFftSize && isPowerOfTwo(value)) {
        return value;
    }
    const std::int32_t clamped = std::clamp(value, kMinFftSize, kMaxFftSize);
    std::int32_t lower = kMinFftSize;
    std::int32_t upper = 2 * kMinFftSize;
    while (upper <= clamped) {
        lower = upper;
        upper *= 2;
    }
    // Example: 3000 lies between 2048 and 4096, and 952 <= 1096 gives 2048. 768 is a tie at 256
    // each way and gives 512. 10000 clamps to 8192, where the loop ends with lower at 8192.
    const std::int32_t snapped = (clamped - lower <= upper - clamped) ? lower : upper;
    logConcat(LogLevel::Warn, "Config detection.fftSize=", value, " not a power of 2; snapping to ", snapped);
    return snapped;
}

}  // namespace ravelt::core
