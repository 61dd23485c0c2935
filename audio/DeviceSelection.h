#pragma once
// The selected device's record and whether it has gone away. The caller's thread
// selects; the audio service's notification thread reports lost devices; the
// capture thread reads the flag. The id check and the flag change of a report
// happen under the same lock as a selection, so a report for the previous device
// can never mark the next one lost.

#include "audio/AudioDeviceInfo.h"

#include <atomic>
#include <mutex>
#include <string>

namespace ravelt::audio {

class DeviceSelection {
public:
    AudioDeviceInfo current() const;
    // Replaces the record and clears the lost flag, as one step.
    void select(AudioDeviceInfo device);
    // For the selected device's id (exact match): logs WARN "Audio device
    // disconnected", then marks it lost. Any other id, and any report while
    // nothing is selected, is ignored.
    void reportLost(const std::wstring& id);

    bool isLost() const { return lost.load(); }
    void markLost() { lost.store(true); }
    void clearLost() { lost.store(false); }

private:
    mutable std::mutex mutex;
    AudioDeviceInfo device;
    std::atomic<bool> lost{false};
};

}  // namespace ravelt::audio
