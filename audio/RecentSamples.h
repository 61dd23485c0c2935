#pragma once
// The newest mono samples, filled by the capture thread and taken by the caller's thread.

#include <cstddef>
#include <mutex>
#include <vector>

namespace ravelt::audio {

class RecentSamples {
public:
    // Appends the samples, then drops the oldest until at most `limit` remain.
    void append(const std::vector<float>& samples, std::size_t limit);
    // Moves every held sample into `out` and leaves none; false (out untouched) when empty.
    bool take(std::vector<float>& out);

private:
    std::mutex mutex;
    std::vector<float> held;
};

}  // namespace ravelt::audio
