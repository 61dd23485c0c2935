/*
 * Both wrappers pass every interface call straight to the wrapped object and add one entry to a
 * shared RoadRecord. The capture adds each packet as it arrives, and the driver client adds each
 * tap request with its outcome. The record keeps all three lists under one mutex and hands out
 * copies, so a test reads a snapshot while the capture thread keeps appending. Packets are stored
 * as ranges over one flat sample vector, so any captured sample index leads back to the packet
 * that carried it.
 */
#pragma once
// Wrappers around the real capture and driver client that note, on the steady
// clock, when each packet reached the road and when each tap was requested;
// the record outlives the application object that owns the wrappers.

#include "audio/AudioCapture.h"
#include "steamvr/DriverClient.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ravelt::tests {

// Monotonic, so the difference between two readings never goes negative when the wall clock is
// changed.
inline std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Covers the half-open range [firstSample, firstSample + count); two 480-sample packets get
// firstSample 0 and 480.
struct DeliveredPacket {
    std::size_t firstSample;  // index into RoadRecord::samples
    std::size_t count;
    std::int64_t arrivalNs;
};

// startNs is read before the inner tap and endNs after it returns, so endNs - startNs is the
// request's own duration.
struct TapCall {
    std::int64_t startNs;
    std::int64_t endNs;
    bool accepted;
};

class RoadRecord {
public:
    // firstSample is captured.size() read under the same lock as the insert, so the ranges stay
    // contiguous and never overlap, even with concurrent callers.
    void addPacket(const float* samples, std::size_t count, std::int64_t arrivalNs) {
        std::lock_guard guard(mutex);
        delivered.push_back(DeliveredPacket{captured.size(), count, arrivalNs});
        captured.insert(captured.end(), samples, samples + count);
    }
    void addTap(const TapCall& call) {
        std::lock_guard guard(mutex);
        calls.push_back(call);
    }
    // Each getter locks separately, so samples() and packets() taken while capture runs may
    // disagree by the packets that arrived between the two calls.
    std::vector<float> samples() const {
        std::lock_guard guard(mutex);
        return captured;
    }
    std::size_t sampleCount() const {
        std::lock_guard guard(mutex);
        return captured.size();
    }
    std::vector<DeliveredPacket> packets() const {
        std::lock_guard guard(mutex);
        return delivered;
    }
    std::vector<TapCall> taps() const {
        std::lock_guard guard(mutex);
        return calls;
    }

private:
    mutable std::mutex mutex;
    std::vector<float> captured;
    std::vector<DeliveredPacket> delivered;
    std::vector<TapCall> calls;
};

class RecordingCapture final : public audio::IAudioCapture {
public:
    RecordingCapture(std::unique_ptr<audio::IAudioCapture> wrapped, RoadRecord& into)
        : inner(std::move(wrapped)), record(into) {}

    std::vector<audio::AudioDeviceInfo> enumerateDevices() override { return inner->enumerateDevices(); }
    bool selectDeviceByName(const std::wstring& pattern) override { return inner->selectDeviceByName(pattern); }
    bool selectDevice(const std::wstring& deviceId) override { return inner->selectDevice(deviceId); }
    bool start() override { return inner->start(); }
    void stop() override { inner->stop(); }
    bool isCapturing() const override { return inner->isCapturing(); }
    bool getAudioData(std::vector<float>& samples) override { return inner->getAudioData(samples); }
    audio::AudioDeviceInfo getCurrentDevice() const override { return inner->getCurrentDevice(); }
    void setAudioCallback(audio::AudioCallback callback) override {
        // The packet is recorded before the application's callback runs, so arrivalNs excludes the
        // road's processing. An empty callback still records. The lambda holds this, so the
        // wrapper must outlive the inner capture's calls.
        inner->setAudioCallback([this, road = std::move(callback)](const float* samples, std::size_t count) {
            record.addPacket(samples, count, steadyNowNs());
            if (road) road(samples, count);
        });
    }
    std::uint32_t getSampleRate() const override { return inner->getSampleRate(); }
    std::uint16_t getChannels() const override { return inner->getChannels(); }

private:
    std::unique_ptr<audio::IAudioCapture> inner;
    RoadRecord& record;
};

class RecordingDriverClient final : public steamvr::IDriverClient {
public:
    RecordingDriverClient(std::unique_ptr<steamvr::IDriverClient> wrapped, RoadRecord& into)
        : inner(std::move(wrapped)), record(into) {}

    bool connect() override { return inner->connect(); }
    void disconnect() override { inner->disconnect(); }
    bool isConnected() const override { return inner->isConnected(); }
    // The call is recorded whether accepted or not, and its result is returned unchanged.
    bool tap() override {
        const std::int64_t startNs = steadyNowNs();
        const bool accepted = inner->tap();
        record.addTap(TapCall{startNs, steadyNowNs(), accepted});
        return accepted;
    }
    bool checkStatus() override { return inner->checkStatus(); }
    int getPort() const override { return inner->getPort(); }
    std::string getLastError() const override { return inner->getLastError(); }

private:
    std::unique_ptr<steamvr::IDriverClient> inner;
    RoadRecord& record;
};

}  // namespace ravelt::tests
