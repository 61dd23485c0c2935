#pragma once
// One capture device as the system lists it.

#include <cstdint>
#include <string>

namespace ravelt::audio {

struct AudioDeviceInfo {
    std::wstring id;            // the endpoint id: the key a device is selected by
    std::wstring friendlyName;  // empty when the endpoint has no name string
    std::uint32_t sampleRate = 0;     // of the shared-mode mix format; 0 when unreadable
    std::uint16_t channels = 0;       // likewise
    std::uint16_t bitsPerSample = 0;  // container width; likewise
    bool isDefault = false;           // only a device listing sets it

    bool operator==(const AudioDeviceInfo&) const = default;
};

}  // namespace ravelt::audio
