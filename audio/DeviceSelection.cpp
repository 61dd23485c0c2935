/*
 * Guards the selected record with a mutex, while the lost flag is atomic so the capture thread can
 * poll it without locking.
 */
#include "audio/DeviceSelection.h"

#include "common/Log.h"

#include <utility>

namespace ravelt::audio {

AudioDeviceInfo DeviceSelection::current() const {
    std::lock_guard lock(mutex);
    return device;
}

void DeviceSelection::select(AudioDeviceInfo next) {
    std::lock_guard lock(mutex);
    device = std::move(next);
    lost.store(false);
}

void DeviceSelection::reportLost(const std::wstring& id) {
    std::lock_guard lock(mutex);
    // Without the empty check, a report carrying an empty id would match an empty selection.
    if (device.id.empty() || id != device.id) return;
    common::logMessage(common::LogLevel::Warn, "Audio device disconnected");
    lost.store(true);
}

}  // namespace ravelt::audio
