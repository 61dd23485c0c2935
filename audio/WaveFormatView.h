#pragma once
// Reads a Windows mix format into the portable description.

#include "audio/SampleFormat.h"

#include <windows.h>
#include <mmreg.h>

namespace ravelt::audio {

// The extensible fields are read only when the format says it carries them
// (its extra size covers them); otherwise they stay zero and the format counts
// as an unknown extensible one.
WaveFormat describeWaveFormat(const WAVEFORMATEX& format);

}  // namespace ravelt::audio
