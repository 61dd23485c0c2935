/*
 * Keeps a bounded window of the newest samples under one mutex; the capture thread appends and
 * another thread takes them.
 */
#include "audio/RecentSamples.h"

#include <iterator>

namespace ravelt::audio {

void RecentSamples::append(const std::vector<float>& samples, std::size_t limit) {
    std::lock_guard lock(mutex);
    if (samples.size() >= limit) {
        held.assign(std::prev(samples.end(), static_cast<std::ptrdiff_t>(limit)), samples.end());
        return;
    }
    const std::size_t total = held.size() + samples.size();
    // Example: limit 48000, 47800 held and 480 arriving gives a total of 48280, so the 280 oldest
    // samples are erased first.
    if (total > limit) held.erase(held.begin(), std::next(held.begin(), static_cast<std::ptrdiff_t>(total - limit)));
    held.insert(held.end(), samples.begin(), samples.end());
}

bool RecentSamples::take(std::vector<float>& out) {
    std::lock_guard lock(mutex);
    if (held.empty()) return false;
    out = std::move(held);
    // A moved-from vector is only guaranteed to be valid, not empty, so it is cleared.
    held.clear();
    return true;
}

}  // namespace ravelt::audio
