#pragma once
// Range rules applied to values read from config.json; each correction is logged at WARN.

#include <cstdint>

namespace ravelt::core {

// Below minValue gives minValue, above maxValue gives maxValue; the lower bound is tested first.
std::int32_t clampWithWarning(std::int32_t value, std::int32_t minValue, std::int32_t maxValue, const char* name);

// detection.sensitivity: 0 to 1.
float clampSensitivity(float value);

// detection.fftSize: a power of two from 512 to 8192; anything else goes to the
// nearest one in that range, a tie to the lower.
std::int32_t snapFftSize(std::int32_t value);

}  // namespace ravelt::core
