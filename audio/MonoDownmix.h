#pragma once
// Turns one packet of interleaved frames, in any supported encoding, into mono floats.

#include "audio/SampleFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ravelt::audio {

// Each mono sample is the mean of its frame's channels, each scaled to about -1..1
// before it is added (integers by 2^-(width-1), wider containers by their own width).
// `data` holds frameCount frames of the layout. A silent packet, or a layout that
// cannot be read, gives frameCount zeros.
std::vector<float> downmixToMono(const SampleLayout& layout, const std::uint8_t* data, std::size_t frameCount,
                                 bool silent);

}  // namespace ravelt::audio
