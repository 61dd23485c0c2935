#pragma once
// A scripted OpenVR runtime, the one model behind both the in-process fake of
// the library's exports and the fake openvr_api.dll. It records every call with
// its arguments and models the runtime's process-wide connection: a shutdown or
// a failed init ends every init, after which the interfaces handed out before
// are dead. Uses of a dead interface, and two threads inside init or shutdown
// at once, are recorded as lines starting with "VIOLATION".

#include "common/openvr/VRTypes.h"
#include "tests/fakes/openvr_api/FakeOpenVRScript.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ravelt::tests {

enum class FakeInterfaceKind { System, Applications };

class FakeOpenVRRuntime {
public:
    // Makes the object that stands for an interface of one connection; the
    // maker keeps it alive for the runtime's whole life.
    using InterfaceMaker = std::function<void*(FakeInterfaceKind kind, std::uint64_t connection)>;
    using RecordSink = std::function<void(const std::string& line)>;

    explicit FakeOpenVRRuntime(InterfaceMaker maker, RecordSink sink = {});

    // A new script: no connection, no recorded calls. The init token keeps counting.
    void reset(const FakeOpenVRScript& script);
    std::vector<std::string> calls() const;

    std::uint32_t initInternal2(vr::EVRInitError* error, std::int32_t type, const char* startupInfo);
    void shutdownInternal();
    bool isHmdPresent();
    bool isRuntimeInstalled();
    const char* initErrorDescription(vr::EVRInitError error);
    void* getGenericInterface(const char* version, vr::EVRInitError* error);
    bool isInterfaceVersionValid(const char* version);
    std::uint32_t getInitToken();

    bool pollNextEvent(std::uint64_t connection, vr::VREvent_t* event, std::uint32_t eventSize);
    void acknowledgeQuitExiting(std::uint64_t connection);
    std::int32_t addApplicationManifest(std::uint64_t connection, const char* path, bool temporary);
    std::int32_t removeApplicationManifest(std::uint64_t connection, const char* path);
    bool isApplicationInstalled(std::uint64_t connection, const char* appKey);
    std::int32_t setApplicationAutoLaunch(std::uint64_t connection, const char* appKey, bool autoLaunch);
    const char* applicationsErrorName(std::uint64_t connection, std::int32_t error);

    // A slot or export that the client must never use: ends the process with a message.
    [[noreturn]] static void unusedEntry(const std::string& name);

private:
    class InsideInitOrShutdown;

    void record(const std::string& line);
    void endEveryConnection();
    bool isLive(std::uint64_t connection, const char* call);
    const char* keep(const std::string& text);

    InterfaceMaker makeInterface;
    RecordSink recordSink;
    mutable std::mutex mutex;
    std::atomic<int> threadsInsideInitOrShutdown{0};
    FakeOpenVRScript script;
    std::vector<std::string> records;
    std::size_t nextEvent = 0;
    int installedCalls = 0;
    bool connected = false;
    std::uint64_t connection = 1;
    std::uint32_t token = 0;
    std::map<std::string, std::string> texts;
};

}  // namespace ravelt::tests
