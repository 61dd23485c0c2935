/*
 * Implements steamvr::IOpenVRApi by forwarding to an owned FakeOpenVRRuntime, and builds and keeps
 * the interface objects that runtime hands out.
 */
#pragma once
// The library's exports served in-process by the scripted runtime, with C++
// objects for its interfaces: the client logic runs natively against it.

#include "steamvr/openvr/OpenVRApi.h"
#include "tests/fakes/openvr_api/FakeOpenVRRuntime.h"

#include <memory>
#include <mutex>
#include <vector>

namespace ravelt::tests {

// Both classes are defined only in the .cpp, which is why the destructor is out of line.
class FakeVRSystem;
class FakeVRApplications;

class InProcessOpenVRApi final : public steamvr::IOpenVRApi {
public:
    InProcessOpenVRApi();
    ~InProcessOpenVRApi() override;

    // Lets a test script the runtime with reset and read its recorded calls.
    FakeOpenVRRuntime& runtime() { return model; }

    std::uint32_t initInternal2(vr::EVRInitError* error, vr::EVRApplicationType type, const char* startupInfo) override;
    void shutdownInternal() override;
    bool isHmdPresent() override;
    bool isRuntimeInstalled() override;
    const char* getVRInitErrorAsEnglishDescription(vr::EVRInitError error) override;
    void* getGenericInterface(const char* version, vr::EVRInitError* error) override;
    bool isInterfaceVersionValid(const char* version) override;
    std::uint32_t getInitToken() override;

private:
    void* makeInterface(FakeInterfaceKind kind, std::uint64_t connection);

    std::mutex objectsMutex;
    std::vector<std::unique_ptr<FakeVRSystem>> systems;
    std::vector<std::unique_ptr<FakeVRApplications>> applications;
    // Declared last, so the model is built after the objects its maker fills and destroyed before
    // them.
    FakeOpenVRRuntime model;
};

}  // namespace ravelt::tests
