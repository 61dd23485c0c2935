#pragma once
// SteamVR's side of the driver interfaces, played by the simulated server:
// every interface the driver may ask for, following a script and recording
// every call.

#include "common/Clock.h"
#include "driver/openvr/DriverInterfaces.h"
#include "tests/fakes/steamvr_server/SimRecord.h"
#include "tests/fakes/steamvr_server/SimScript.h"

#include <atomic>
#include <memory>

namespace ravelt::tests::sim {

class SimDriverContext final : public vr::IVRDriverContext {
public:
    SimDriverContext(SimScript script, common::IClock& clock);
    ~SimDriverContext();
    SimDriverContext(const SimDriverContext&) = delete;
    SimDriverContext& operator=(const SimDriverContext&) = delete;

    void* GetGenericInterface(const char* interfaceVersion, vr::EVRInitError* error) override;
    vr::DriverHandle_t GetDriverHandle() override;

    // The frame the server is in; scripted containers and events follow it.
    void beginFrame(int frame) { currentFrame.store(frame); }
    void endFrame() { currentFrame.store(-1); }
    int getFrame() const { return currentFrame.load(); }

    std::int64_t nowNs() const;
    SimRecord& getRecord() { return record; }
    const SimRecord& getRecord() const { return record; }
    const SimScript& getScript() const { return script; }

private:
    struct Interfaces;

    SimScript script;
    common::IClock& clock;
    SimRecord record;
    std::atomic<int> currentFrame{-1};
    std::unique_ptr<Interfaces> interfaces;
};

}  // namespace ravelt::tests::sim
