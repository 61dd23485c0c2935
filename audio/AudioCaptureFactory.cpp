/*
 * Builds each capture object as a WASAPIAudioCapture with no constructor arguments.
 */
#include "audio/AudioCapture.h"
#include "audio/WASAPIAudioCapture.h"

namespace ravelt::audio {

std::unique_ptr<IAudioCapture> createAudioCapture() { return std::make_unique<WASAPIAudioCapture>(); }

}  // namespace ravelt::audio
