#pragma once
// Collects what a capture's audio callback delivers, and on which thread, so a
// test can wait (bounded) for packets and check that the capture thread ended.

#include "audio/AudioCapture.h"
#include "tests/support/EventWait.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace ravelt::tests {

class CallbackRecorder {
public:
    audio::AudioCallback callback() {
        return [this](const float* samples, std::size_t count) {
            std::lock_guard lock(mutex);
            packets.emplace_back(samples, samples + count);
            thread = GetCurrentThreadId();
            changed.notify_all();
        };
    }

    // Until this many samples or packets have come, at most the event wait.
    bool waitForSamples(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kEventWait, [&] { return sampleCountLocked() >= count; });
    }
    bool waitForPackets(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kEventWait, [&] { return packets.size() >= count; });
    }

    std::vector<std::vector<float>> receivedPackets() const {
        std::lock_guard lock(mutex);
        return packets;
    }
    std::vector<float> samples() const {
        std::lock_guard lock(mutex);
        std::vector<float> all;
        for (const auto& packet : packets) all.insert(all.end(), packet.begin(), packet.end());
        return all;
    }

    // Whether the thread that ran the callback ends within the event wait (it must
    // still be joinable, i.e. not yet joined, for its id to name it).
    bool callbackThreadEnds() const {
        DWORD id;
        {
            std::lock_guard lock(mutex);
            id = thread;
        }
        HANDLE handle = OpenThread(SYNCHRONIZE, FALSE, id);
        if (!handle) return false;
        const auto waitMs = static_cast<DWORD>(std::chrono::milliseconds(kEventWait).count());
        const bool ended = WaitForSingleObject(handle, waitMs) == WAIT_OBJECT_0;
        CloseHandle(handle);
        return ended;
    }

private:
    std::size_t sampleCountLocked() const {
        std::size_t total = 0;
        for (const auto& packet : packets) total += packet.size();
        return total;
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<float>> packets;
    DWORD thread = 0;
};

}  // namespace ravelt::tests
