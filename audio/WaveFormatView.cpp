/*
 * Copies the plain WAVEFORMATEX fields into the portable WaveFormat. For an extensible format
 * whose extra size covers the extension, it also copies the valid bits and the raw bytes of the
 * subformat GUID.
 */
#include "audio/WaveFormatView.h"

#include <cstring>

namespace ravelt::audio {

WaveFormat describeWaveFormat(const WAVEFORMATEX& format) {
    WaveFormat description;
    description.formatTag = format.wFormatTag;
    description.channels = format.nChannels;
    description.samplesPerSec = format.nSamplesPerSec;
    description.blockAlign = format.nBlockAlign;
    description.bitsPerSample = format.wBitsPerSample;
    // These are the bytes the extension adds beyond the base struct. When cbSize falls short of
    // this, validBitsPerSample and subFormat keep their defaults.
    constexpr std::size_t extraSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= extraSize) {
        const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
        description.validBitsPerSample = extensible.Samples.wValidBitsPerSample;
        static_assert(sizeof(extensible.SubFormat) == sizeof(description.subFormat));
        std::memcpy(description.subFormat.data(), &extensible.SubFormat, sizeof(extensible.SubFormat));
    }
    return description;
}

}  // namespace ravelt::audio
