#pragma once
// One scripted runtime behind the OpenVR client, reached either in-process or
// (on Windows) through the fake openvr_api.dll beside the test program, so that
// the same tests cover the logic and the real loading path.

#include "steamvr/VRInput.h"
#include "steamvr/openvr/OpenVRClient.h"
#include "tests/fakes/openvr_api/FakeOpenVRScript.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace ravelt::tests {

class OpenVRHarness {
public:
    virtual ~OpenVRHarness() = default;
    // Starts the runtime over with this script and no recorded calls.
    virtual void setScript(const FakeOpenVRScript& script) = 0;
    virtual std::vector<std::string> calls() const = 0;
    virtual steamvr::OpenVRClient& client() = 0;
    virtual std::unique_ptr<steamvr::IVRInput> createInput() = 0;
    // Another user of the process's client, as the manifest registration is.
    virtual vr::EVRInitError initOther(vr::EVRApplicationType type) = 0;
    virtual void shutdownOther() = 0;
};

struct HarnessCase {
    std::string name;
    std::function<std::unique_ptr<OpenVRHarness>()> make;
};

// Names a test over (harness, case) pairs "<harness>_<case>".
struct HarnessAndCaseName {
    template <typename Param>
    std::string operator()(const testing::TestParamInfo<Param>& param) const {
        return std::get<0>(param.param).name + "_" + std::get<1>(param.param).name;
    }
};

// "InProcess" everywhere, and "FakeDll" on Windows.
std::vector<HarnessCase> openVRHarnesses();

std::unique_ptr<OpenVRHarness> makeInProcessHarness();
#ifdef _WIN32
std::unique_ptr<OpenVRHarness> makeFakeDllHarness();
#endif

// How often `line` was recorded.
int countCalls(const std::vector<std::string>& calls, const std::string& line);
// The recorded calls that start with `prefix`, e.g. those of "IVRApplications::".
std::vector<std::string> callsStartingWith(const std::vector<std::string>& calls, const std::string& prefix);
// The runtime saw no dead interface used and never two threads inside init or shutdown.
void expectNoViolations(const OpenVRHarness& harness);

}  // namespace ravelt::tests
