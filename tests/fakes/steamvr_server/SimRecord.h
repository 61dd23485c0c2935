#pragma once
// Everything the driver did to the simulated SteamVR server, in order.
// Written from SteamVR's server thread and, for log lines, from the driver's
// HTTP thread; read from any thread.

#include "common/openvr/VRTypes.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ravelt::tests::sim {

struct CreateCall {
    int frame;
    vr::PropertyContainerHandle_t container;
    std::string path;
    vr::EVRInputError result;
    vr::VRInputComponentHandle_t handle;
};

struct UpdateCall {
    int frame;
    std::int64_t steadyNs;  // steady-clock time of the call
    vr::VRInputComponentHandle_t handle;
    bool value;
    double timeOffset;
    vr::EVRInputError result;
};

struct LogLine {
    int frame;  // -1 outside any frame
    std::int64_t steadyNs;
    std::string text;
};

class SimRecord {
public:
    void addCreate(const CreateCall& call);
    void addUpdate(const UpdateCall& call);
    void addLog(const LogLine& line);
    void addInterfaceRequest(const std::string& version);
    void addPolledEvent();
    void addUnexpectedCall(const std::string& what);

    std::vector<CreateCall> creates() const;
    std::vector<UpdateCall> updates() const;
    std::vector<LogLine> logLines() const;
    // The log texts, each without its final newline.
    std::vector<std::string> logTexts() const;
    std::vector<std::string> interfaceRequests() const;
    int polledEvents() const;
    std::vector<std::string> unexpectedCalls() const;
    void clear();

private:
    mutable std::mutex mutex;
    std::vector<CreateCall> createCalls;
    std::vector<UpdateCall> updateCalls;
    std::vector<LogLine> lines;
    std::vector<std::string> requests;
    int events = 0;
    std::vector<std::string> unexpected;
};

}  // namespace ravelt::tests::sim
