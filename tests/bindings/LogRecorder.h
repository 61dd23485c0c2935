/*
 * Records each line passed to the callback under a mutex, so it can be filled from several threads
 * and read back as a copy.
 */
#pragma once
// Collects the lines the patcher hands to its callback.

#include "bindings/BindingsLog.h"

#include <mutex>
#include <string>
#include <vector>

namespace ravelt::bindings::testing {

class LogRecorder {
public:
    BindingsLogCallback callback() {
        // Captures this, so the recorder must outlive every callback it hands out.
        return [this](const char* line) {
            std::lock_guard lock(mutex);
            recorded.emplace_back(line);
        };
    }

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex);
        return recorded;
    }

    void clear() {
        std::lock_guard lock(mutex);
        recorded.clear();
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> recorded;
};

}  // namespace ravelt::bindings::testing
